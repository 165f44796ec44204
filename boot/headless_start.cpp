#include "boot/headless_start.h"

#include <cstdio>

namespace tnrx::boot {

BootSelection prepare_headless(const AppPaths& paths,
                               std::optional<tnrx::fs::GameImage> game, std::string message) {
    BootSelection selection;
    selection.settings = load_settings(paths);
    selection.shader_folder = cache_folder(paths) / "shaders";
    if (!game) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return selection;
    }
    selection.game = std::move(game);
    return selection;
}

}  // namespace tnrx::boot
