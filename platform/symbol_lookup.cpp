/*
 * Turns a code address into a module and function name, and finds the address range of a loaded
 * object. A name lookup asks the dynamic symbols first; only when they give no name does it search
 * the module file's symbol table, which is parsed on first use and kept in a map under a mutex.
 * Names from both sources pass through the same demangling. The range functions instead walk the
 * loaded objects' program headers, collecting the bounds in a ProgramRange.
 */
#include "platform/symbol_lookup.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dynamic_symbols.h"
#include "platform/module_lookup.h"

namespace tnrx::platform {

namespace {

// A typed HLE handler runs as its binder's adapter, which it is inlined into: the adapter is
// named as the handler it stands for, so profiles and stack traces read by handler name.
std::string handler_name(std::string name) {
    static constexpr std::string_view kAdapter = "tnrx::hle::bind_detail::Adapter<&";
    static constexpr std::string_view kFn = ">::fn(GuestContext*, unsigned char*)";
    const std::string_view n = name;
    // The size test also keeps the length below from wrapping when prefix and suffix would
    // overlap. With handler foo, "Adapter<&foo>::fn(...)" becomes "foo(GuestContext*, unsigned
    // char*)".
    if (n.size() <= kAdapter.size() + kFn.size() || !n.starts_with(kAdapter) || !n.ends_with(kFn))
        return name;
    const std::string_view handler = n.substr(kAdapter.size(), n.size() - kAdapter.size() - kFn.size());
    return std::string(handler) + "(GuestContext*, unsigned char*)";
}

std::string demangle(const char* name) {
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as a C function's, fails here and is returned
    // unchanged.
    if (status != 0 || !text) return name;
    std::string out(text);
    std::free(text);
    return handler_name(std::move(out));
}

// The function symbols of a module's file (.symtab), for functions that are not exported
// (internal linkage): sorted by address, relative to the module's load bias.
struct FileFunction {
    uint64_t start;
    uint64_t size;
    std::string name;
};

std::vector<FileFunction> read_file_functions(const char* path) {
    std::vector<FileFunction> out;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        ::close(fd);
        return out;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // The mapping outlives the descriptor, which can be closed at once.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return out;
    const auto* bytes = static_cast<const uint8_t*>(map);
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes, sizeof eh);
    // Every table is bounded by the file's size: the file may be anything.
    const bool elf64 = std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
                       eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shoff < size &&
                       eh.e_shnum <= (size - eh.e_shoff) / sizeof(Elf64_Shdr);
    // A file that fails the header check skips the loop but still reaches munmap, and gives an
    // empty list.
    for (unsigned i = 0; elf64 && i < eh.e_shnum; ++i) {
        Elf64_Shdr sh, strs;
        // Headers and symbols are copied out because offsets taken from the file need not be
        // aligned for their types.
        std::memcpy(&sh, bytes + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
        if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= eh.e_shnum) continue;
        std::memcpy(&strs, bytes + eh.e_shoff + sh.sh_link * sizeof(Elf64_Shdr), sizeof strs);
        // Each offset is compared with the size before it is subtracted, so a huge value cannot
        // wrap round and pass.
        if (sh.sh_offset > size || sh.sh_size > size - sh.sh_offset || strs.sh_offset > size ||
            strs.sh_size > size - strs.sh_offset)
            continue;
        // An incomplete last entry is ignored: with 24-byte symbols, a 50-byte table yields two.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sh.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes + sh.sh_offset + at, sizeof sym);
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size == 0 || sym.st_shndx == SHN_UNDEF ||
                sym.st_name >= strs.sh_size)
                continue;
            const char* name = reinterpret_cast<const char*>(bytes + strs.sh_offset + sym.st_name);
            // strnlen stops at the end of the string table, so a name without a terminator is cut
            // there.
            out.push_back(
                {sym.st_value, sym.st_size, std::string(name, strnlen(name, strs.sh_size - sym.st_name))});
        }
    }
    munmap(map, size);
    // file_function's binary search relies on this order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return out;
}

// The function of a module file around offset, or null.
const FileFunction* file_function(const std::string& path, uint64_t offset) {
    static std::mutex mutex;
    // Never freed, so lookups still work while static objects are destroyed at exit. Map nodes
    // stay in place and a stored list is not changed, so returned pointers remain valid after the
    // lock is released.
    static auto* files = new std::map<std::string, std::vector<FileFunction>>;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files->find(path);
    // An unreadable file is stored as an empty list, so it is not tried again.
    if (it == files->end()) it = files->emplace(path, read_file_functions(path.c_str())).first;
    const auto& fns = it->second;
    // Finds the first function starting after offset; the candidate is the one before it. With a
    // function at 0x100 of size 0x20, offset 0x110 matches, while 0x130 lies in the gap behind it
    // and gives null.
    auto next = std::upper_bound(fns.begin(), fns.end(), offset,
                                 [](uint64_t o, const FileFunction& f) { return o < f.start; });
    if (next == fns.begin()) return nullptr;
    const FileFunction& f = *(next - 1);
    return offset - f.start < f.size ? &f : nullptr;
}

struct ProgramRange {
    uintptr_t base = 0;  // the object sought, by its load address (module_range)
    // The initial bounds are inverted, so the first segment replaces both, and a range that no
    // segment touched is recognised by give_range.
    uintptr_t start = UINTPTR_MAX;
    uintptr_t end = 0;
};

// Widens r to every loaded segment of the object.
void add_loaded_segments(const dl_phdr_info* info, ProgramRange& r) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t s = info->dlpi_addr + ph.p_vaddr;
        if (s < r.start) r.start = s;
        if (s + ph.p_memsz > r.end) r.end = s + ph.p_memsz;
    }
}

int first_object(dl_phdr_info* info, size_t, void* arg) {
    add_loaded_segments(info, *static_cast<ProgramRange*>(arg));
    return 1;  // the first object is the main program
}

int object_at_base(dl_phdr_info* info, size_t, void* arg) {
    auto* r = static_cast<ProgramRange*>(arg);
    // dlpi_addr is the bias added to the file's addresses, while base is where the object's
    // mapping starts; the two agree when the first segment is linked at address 0.
    if (info->dlpi_addr != r->base) return 0;
    add_loaded_segments(info, *r);
    return 1;
}

bool give_range(const ProgramRange& r, uintptr_t* start, uintptr_t* end) {
    if (r.end <= r.start) return false;
    *start = r.start;
    *end = r.end;
    return true;
}

}  // namespace

CodeSymbol lookup_code_symbol(uintptr_t address) {
    CodeSymbol s;
    Dl_info info{};
    link_map* map = nullptr;
    if (indexed_dladdr(reinterpret_cast<void*>(address), &info, &map) == 0) return s;
    char path[4096];
    uintptr_t base = 0;
    if (module_of(info, path, sizeof(path), &base)) {
        s.has_module = true;
        std::string p(path);
        const size_t slash = p.rfind('/');
        s.module = slash == std::string::npos ? p : p.substr(slash + 1);
        s.module_base = base;
    }
    if (info.dli_sname && info.dli_saddr) {
        s.has_symbol = true;
        s.symbol = demangle(info.dli_sname);
        s.symbol_address = reinterpret_cast<uintptr_t>(info.dli_saddr);
        return s;
    }
    // Not exported: the module file's own symbol table, when it has one.
    if (map && s.has_module) {
        // Symbol values in the file lack the load bias: with bias 0x7000, address 0x7110 is looked
        // up as 0x110, and the start found gets the bias added back.
        const uintptr_t bias = map->l_addr;
        if (const FileFunction* f = file_function(path, address - bias)) {
            s.has_symbol = true;
            s.symbol = demangle(f->name.c_str());
            s.symbol_address = bias + f->start;
        }
    }
    return s;
}

bool main_program_range(uintptr_t* start, uintptr_t* end) {
    ProgramRange r;
    dl_iterate_phdr(first_object, &r);
    return give_range(r, start, end);
}

bool module_range(const void* address, uintptr_t* start, uintptr_t* end) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fbase) return false;
    ProgramRange r;
    r.base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    dl_iterate_phdr(object_at_base, &r);
    return give_range(r, start, end);
}

}  // namespace tnrx::platform
