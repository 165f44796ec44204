#include "platform/sound_library_quiet.h"

#include <dlfcn.h>

#include <mutex>

namespace tnrx::platform {
namespace {

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);

void drop_alsa_error(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quiet_sound_library_errors() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The same library SDL opens by this name; it stays loaded for the process.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa) return;
        auto set_handler =
            reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set_handler) set_handler(drop_alsa_error);
    });
}

}  // namespace tnrx::platform
