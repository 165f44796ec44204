// RPL module loader: imports from the symbol table, then relocations in section order.
#include "runtime/loader/rpl_loader.h"

#include "runtime/ops/ops_memory.h"

namespace tnrx {

namespace {

constexpr uint32_t sht_symtab = 2;
constexpr uint32_t sht_rela = 4;
constexpr uint32_t stt_section = 3;

using tnrx::ops::load_u16;
using tnrx::ops::load_u32;
using tnrx::ops::store_u16;
using tnrx::ops::store_u32;

// substr clamps to the length of s, so a name shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Names are views into one table: equal views compare without reading their bytes.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// Lets a caller report and leave in one return statement; with a null error the message is dropped
// and only the empty result remains.
std::optional<RplModule> fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

}  // namespace

// Works in two passes: the symbol table yields the imports and a value for each symbol, then the
// relocation sections patch their targets with those values. The first pass must finish first,
// because relocations name symbols by index.
std::optional<RplModule> load_rpl_module(std::vector<ElfSection> sections, std::string* error) {
    const ElfSection* symtab = nullptr;
    for (const ElfSection& s : sections) {
        // With several symbol tables the last one wins.
        if (s.type == sht_symtab) symtab = &s;
    }
    if (!symtab) return fail(error, "no .symtab");
    const ElfSection* strtab = find_section(sections, ".strtab");
    if (!strtab) return fail(error, "no .strtab");

    // Imports are gathered first with their name offsets, then named in one bounded pass
    // over one copy of .strtab (relocations may rewrite the section's own bytes later).
    RplModule module;
    // Indexed by symbol number, so each entry adds its value, import or not; skipping one would
    // shift the symbols that relocations refer to.
    std::vector<uint32_t> values;
    // Runs parallel to module.imports, which is how the names find their imports below.
    std::vector<uint32_t> name_offsets;
    const std::span<const uint8_t> syms = symtab->contents();
    // Entries are 16 bytes; a shorter remainder at the end is ignored.
    for (size_t at = 0; at + 16 <= syms.size(); at += 16) {
        const uint8_t* e = syms.data() + at;
        uint32_t st_name = load_u32(e, 0);
        uint32_t st_value = load_u32(e, 4);
        uint8_t st_info = e[12];
        uint16_t st_shndx = load_u16(e, 14);
        // The range check also keeps out undefined-style reserved indices too large to name a
        // section.
        if (st_shndx < sections.size() && (st_info & 0xF) != stt_section) {
            std::string_view section_name = sections[st_shndx].name;
            bool function = starts_with(section_name, ".fimport_");
            bool data = starts_with(section_name, ".dimport_");
            if (function || data) {
                // Both prefixes are 9 characters long, so ".fimport_abc" gives "abc".
                module.imports.push_back(RplImport{section_name.substr(9), {}, data, st_value});
                name_offsets.push_back(st_name);
            }
        }
        values.push_back(st_value);
    }
    const std::span<const uint8_t> names = strtab->contents();
    // Held through a shared_ptr so that the characters stay put when the module is moved; the
    // import names point into them.
    module.symbol_names = std::make_shared<const std::string>(names.begin(), names.end());
    std::vector<std::string_view> import_names = strings_at(*module.symbol_names, name_offsets);
    for (size_t i = 0; i < module.imports.size(); ++i) module.imports[i].name = import_names[i];

    for (const ElfSection& rela : sections) {
        if (rela.type != sht_rela) continue;
        ElfSection* target = nullptr;
        if (rela.name.size() >= 5) {
            // Drops the 5 characters of ".rela", so ".rela.text" patches ".text". A shorter name
            // leaves target null and fails below.
            const std::string_view target_name = rela.name.substr(5);
            for (ElfSection& s : sections) {
                if (same_name(s.name, target_name)) target = &s;
            }
        }
        if (!target) return fail(error, "no target section for " + std::string(rela.name));

        const std::span<const uint8_t> entries = rela.contents();
        const std::span<uint8_t> contents = target->contents();
        for (size_t at = 0; at + 12 <= entries.size(); at += 12) {
            const uint8_t* e = entries.data() + at;
            // A guest address, not a section offset: with the target at 0x1000, 0x1010 patches
            // offset 0x10.
            uint32_t p = load_u32(e, 0);
            uint32_t info = load_u32(e, 4);
            uint32_t addend = load_u32(e, 8);
            uint32_t index = info >> 8;
            uint32_t type = info & 0xFF;
            if (index >= values.size()) return fail(error, "relocation symbol out of range");
            uint64_t width = (type == 1 || type == 10) ? 4 : 2;
            // The first test keeps the subtraction from wrapping, and the 64-bit sum keeps the end
            // of the site from wrapping.
            if (p < target->addr || uint64_t(p - target->addr) + width > contents.size()) {
                return fail(error, "relocation outside " + std::string(target->name));
            }
            if (type != 1 && type != 4 && type != 5 && type != 6 && type != 10) {
                return fail(error, "unsupported relocation type " + std::to_string(type) + " in " +
                                       std::string(rela.name));
            }
            // Wraps modulo 2^32, so an addend of 0xFFFFFFFC subtracts 4.
            uint32_t v = values[index] + addend;
            uint8_t* site = contents.data() + (p - target->addr);
            switch (type) {
                case 1: store_u32(site, 0, v); break;
                case 4: store_u16(site, 0, uint16_t(v & 0xFFFF)); break;
                case 5: store_u16(site, 0, uint16_t(v >> 16)); break;
                // Rounds the upper half up when the lower half will be added as a signed number:
                // 0x10018000 gives 0x1002, since 0x10020000 - 0x8000 is the address again.
                case 6: store_u16(site, 0, uint16_t((v + 0x8000) >> 16)); break;
                // Puts the distance from the site into bits 2-25 and keeps the instruction's other
                // bits: v 0x1080 at p 0x1100 gives the field 0x03FFFF80, that is -0x80.
                case 10: store_u32(site, 0, ((v - p) & 0x03FFFFFC) | (load_u32(site, 0) & 0xFC000003)); break;
            }
        }
    }

    // Moved only now, since symtab, strtab and target point into the vector.
    module.sections = std::move(sections);
    return module;
}

std::optional<RplModule> load_rpl(const std::vector<uint8_t>& image, std::string* error,
                                  const SectionPlacer& place) {
    std::optional<std::vector<ElfSection>> sections = read_elf_sections(image, error, place);
    if (!sections) return std::nullopt;
    return load_rpl_module(std::move(*sections), error);
}

}  // namespace tnrx
