#include "platform/save_write_lock.h"

namespace tnrx::platform {

std::mutex& save_write_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace tnrx::platform
