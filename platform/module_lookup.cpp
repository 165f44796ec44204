#include "platform/module_lookup.h"

#include <unistd.h>

namespace tnrx::platform {

namespace {

void copy_text(const char* s, char* out, size_t capacity) {
    size_t i = 0;
    for (; s[i] && i + 1 < capacity; ++i) out[i] = s[i];
    out[i] = 0;
}

}  // namespace

bool find_module(uintptr_t pc, char* path, size_t capacity, uintptr_t* base) {
    if (capacity == 0) return false;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(pc), &info) == 0) return false;
    return module_of(info, path, capacity, base);
}

bool module_of(const Dl_info& info, char* path, size_t capacity, uintptr_t* base) {
    if (capacity == 0 || !info.dli_fbase) return false;
    *base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    // Libraries carry absolute paths; the main program is named by argv[0], which may be
    // relative, so name its file through /proc/self/exe instead.
    if (info.dli_fname && info.dli_fname[0] == '/') {
        copy_text(info.dli_fname, path, capacity);
        return true;
    }
    ssize_t n = readlink("/proc/self/exe", path, capacity - 1);
    if (n <= 0) {
        copy_text(info.dli_fname ? info.dli_fname : "?", path, capacity);
        return true;
    }
    path[n] = 0;
    return true;
}

}  // namespace tnrx::platform
