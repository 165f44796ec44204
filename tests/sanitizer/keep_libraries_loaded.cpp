// Linked into every program of an AddressSanitizer build (tnrx_keep_libraries_loaded).
// The leak check runs at exit, after the Vulkan loader and SDL have unloaded the driver,
// the layers and the helper libraries they opened: whatever those libraries still held
// from their own data is then unreachable, and is reported as a leak whose frames no
// suppression can name. A library that another library closes stays loaded until exit,
// so its data is still scanned and its frames keep their names; the libraries this
// program's own code closes are unloaded as ever.
#include <dlfcn.h>

namespace {

const void* own_object_base() {
    static const void* base = [] {
        Dl_info self{};
        return dladdr(reinterpret_cast<const void*>(&own_object_base), &self) ? self.dli_fbase : nullptr;
    }();
    return base;
}

}  // namespace

extern "C" int dlclose(void* handle) {
    Dl_info caller{};
    if (dladdr(__builtin_return_address(0), &caller) && caller.dli_fbase == own_object_base()) {
        static const auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
        return next(handle);
    }
    return 0;
}
