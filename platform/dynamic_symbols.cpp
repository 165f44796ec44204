#include "platform/dynamic_symbols.h"

#include <algorithm>
#include <cstdint>
#include <elf.h>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tnrx::platform {

namespace {

// One dynamic symbol that dladdr could answer with: [start, end) is where it matches (a
// symbol without size, or undefined, matches at its address too); order is its place in
// dladdr's walk of the hash table.
struct Entry {
    uintptr_t start, end;
    uint32_t order;
    const ElfW(Sym) * sym;
};

struct ModuleIndex {
    // Which module the index was built for: a record freed by an unload can be reused
    // for the next library loaded.
    const void* map_start = nullptr;
    ElfW(Addr) load_bias = 0;
    const ElfW(Dyn) * dynamic = nullptr;
    bool usable = false;  // false: ask dladdr itself
    const char* fname = nullptr;
    void* fbase = nullptr;
    const char* strtab = nullptr;
    std::vector<Entry> entries;       // by start, then by order from last to first
    std::vector<uintptr_t> end_upto;  // the largest end of entries[0..i]
};

// A dynamic-section address: the loader relocates these in place where the section is
// writable, and leaves them as offsets where it is not (the vDSO).
uintptr_t dynamic_address(const link_map* map, ElfW(Addr) value) {
    return value < map->l_addr ? map->l_addr + value : value;
}

void build(ModuleIndex& index, const link_map* map) {
    const ElfW(Sym)* symtab = nullptr;
    const uint32_t* gnu_hash = nullptr;
    uintptr_t strsz = 0;
    for (const ElfW(Dyn)* d = map->l_ld; d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            symtab = reinterpret_cast<const ElfW(Sym)*>(dynamic_address(map, d->d_un.d_ptr));
        if (d->d_tag == DT_STRTAB)
            index.strtab = reinterpret_cast<const char*>(dynamic_address(map, d->d_un.d_ptr));
        if (d->d_tag == DT_STRSZ) strsz = d->d_un.d_val;
        if (d->d_tag == DT_GNU_HASH)
            gnu_hash = reinterpret_cast<const uint32_t*>(dynamic_address(map, d->d_un.d_ptr));
    }
    // Only the GNU hash table's walk is mirrored here; anything else stays with dladdr.
    if (!symtab || !index.strtab || !gnu_hash) return;
    const uint32_t nbuckets = gnu_hash[0], symoffset = gnu_hash[1], bloom_size = gnu_hash[2];
    const auto* buckets =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<const ElfW(Addr)*>(gnu_hash + 4) + bloom_size);
    const uint32_t* chain_zero = buckets + nbuckets - symoffset;
    uint32_t order = 0;
    for (uint32_t bucket = 0; bucket < nbuckets; ++bucket) {
        uint32_t i = buckets[bucket];
        if (i == 0) continue;
        const uint32_t* hash = &chain_zero[i];
        do {
            const ElfW(Sym)& s = symtab[i];
            if ((s.st_shndx != SHN_UNDEF || s.st_value != 0) && s.st_shndx != SHN_ABS &&
                ELF64_ST_TYPE(s.st_info) != STT_TLS && s.st_name < strsz) {
                const uintptr_t start = map->l_addr + s.st_value;
                uintptr_t end = start + s.st_size;
                if ((s.st_shndx == SHN_UNDEF || s.st_size == 0) && end < start + 1) end = start + 1;
                index.entries.push_back({start, end, order, &s});
            }
            ++order;
            ++i;
        } while ((*hash++ & 1u) == 0);
    }
    std::sort(index.entries.begin(), index.entries.end(), [](const Entry& a, const Entry& b) {
        return a.start != b.start ? a.start < b.start : a.order > b.order;
    });
    index.end_upto.reserve(index.entries.size());
    uintptr_t end = 0;
    for (const Entry& e : index.entries) index.end_upto.push_back(end = std::max(end, e.end));
    index.usable = true;
}

// The symbol dladdr gives for address, or null: walking down from the last entry at or below
// it, the first that holds it (highest address first, earliest in the walk among equals),
// stopping where no entry further down reaches it.
const ElfW(Sym) * match(const ModuleIndex& index, uintptr_t address) {
    auto it = std::upper_bound(index.entries.begin(), index.entries.end(), address,
                               [](uintptr_t a, const Entry& e) { return a < e.start; });
    for (size_t i = size_t(it - index.entries.begin()); i-- > 0;) {
        if (index.end_upto[i] <= address) break;
        if (index.entries[i].end > address) return index.entries[i].sym;
    }
    return nullptr;
}

std::mutex g_mutex;
std::map<const link_map*, std::unique_ptr<ModuleIndex>>* g_modules =
    new std::map<const link_map*, std::unique_ptr<ModuleIndex>>;

}  // namespace

int indexed_dladdr(const void* address, Dl_info* info, link_map** map) {
    dl_find_object found{};
    if (_dl_find_object(const_cast<void*>(address), &found) != 0 || !found.dlfo_link_map)
        return dladdr1(address, info, reinterpret_cast<void**>(map), RTLD_DL_LINKMAP);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::unique_ptr<ModuleIndex>& slot = (*g_modules)[found.dlfo_link_map];
    const link_map* lm = found.dlfo_link_map;
    if (slot && (slot->map_start != found.dlfo_map_start || slot->load_bias != lm->l_addr ||
                 slot->dynamic != lm->l_ld))
        slot.reset();
    if (!slot) {
        slot = std::make_unique<ModuleIndex>();
        slot->map_start = found.dlfo_map_start, slot->load_bias = lm->l_addr, slot->dynamic = lm->l_ld;
        // The module's own fields come from dladdr once; the index only when dladdr agrees
        // on the module.
        Dl_info first{};
        link_map* first_map = nullptr;
        if (dladdr1(address, &first, reinterpret_cast<void**>(&first_map), RTLD_DL_LINKMAP) != 0 &&
            first_map == found.dlfo_link_map) {
            slot->fname = first.dli_fname;
            slot->fbase = first.dli_fbase;
            build(*slot, first_map);
        }
    }
    if (!slot->usable) return dladdr1(address, info, reinterpret_cast<void**>(map), RTLD_DL_LINKMAP);
    info->dli_fname = slot->fname;
    info->dli_fbase = slot->fbase;
    const ElfW(Sym)* sym = match(*slot, reinterpret_cast<uintptr_t>(address));
    info->dli_sname = sym ? slot->strtab + sym->st_name : nullptr;
    info->dli_saddr = sym ? reinterpret_cast<void*>(found.dlfo_link_map->l_addr + sym->st_value) : nullptr;
    *map = found.dlfo_link_map;
    return 1;
}

}  // namespace tnrx::platform
