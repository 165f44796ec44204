#include "app/options/window_size.h"

#include "boot/settings_table.h"

namespace tnrx::app {

WindowSize window_size(const std::string& setting, const char* env) {
    const tnrx::boot::WindowExtent size = tnrx::boot::start_window_size(setting, env);
    return {size.width, size.height};
}

}  // namespace tnrx::app
