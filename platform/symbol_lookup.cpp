#include "platform/symbol_lookup.h"

#include <cxxabi.h>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

#include "platform/module_lookup.h"

namespace tnrx::platform {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !text) return name;
    std::string out(text);
    std::free(text);
    return out;
}

struct ProgramRange {
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
};

int first_object(dl_phdr_info* info, size_t, void* arg) {
    auto* r = static_cast<ProgramRange*>(arg);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t s = info->dlpi_addr + ph.p_vaddr;
        if (s < r->start) r->start = s;
        if (s + ph.p_memsz > r->end) r->end = s + ph.p_memsz;
    }
    return 1;  // the first object is the main program
}

}  // namespace

CodeSymbol lookup_code_symbol(uintptr_t address) {
    CodeSymbol s;
    char path[4096];
    uintptr_t base = 0;
    if (find_module(address, path, sizeof(path), &base)) {
        s.has_module = true;
        std::string p(path);
        const size_t slash = p.rfind('/');
        s.module = slash == std::string::npos ? p : p.substr(slash + 1);
        s.module_base = base;
    }
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_sname && info.dli_saddr) {
        s.has_symbol = true;
        s.symbol = demangle(info.dli_sname);
        s.symbol_address = reinterpret_cast<uintptr_t>(info.dli_saddr);
    }
    return s;
}

bool main_program_range(uintptr_t* start, uintptr_t* end) {
    ProgramRange r;
    dl_iterate_phdr(first_object, &r);
    if (r.end <= r.start) return false;
    *start = r.start;
    *end = r.end;
    return true;
}

}  // namespace tnrx::platform
