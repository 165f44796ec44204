#include "platform/display_library_quiet.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tnrx::platform {
namespace {

std::atomic<int> quiet_scopes{0};

// The library's own handler writes each line to stderr as given.
void wayland_log(const char* format, va_list args) {
    if (quiet_scopes.load() == 0) std::vfprintf(stderr, format, args);
}

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The same library SDL opens by this name; it stays loaded for the process.
        void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!wayland) return;
        using Handler = void (*)(const char*, va_list);
        auto set_handler = reinterpret_cast<void (*)(Handler)>(dlsym(wayland, "wl_log_set_handler_client"));
        if (set_handler) set_handler(wayland_log);
    });
}

}  // namespace

QuietDisplayLibrary::QuietDisplayLibrary() {
    install_handler();
    quiet_scopes.fetch_add(1);
}

QuietDisplayLibrary::~QuietDisplayLibrary() { quiet_scopes.fetch_sub(1); }

}  // namespace tnrx::platform
