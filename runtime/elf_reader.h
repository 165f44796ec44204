// Section reader for RPX images (big-endian ELF32 whose sections may be zlib-compressed).
// Reads only the section header table; never touches guest memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One section of an executable. Its position in the list is its ELF section index.
struct ElfSection {
    std::string name;           // from the section-name table; empty when out of it
    uint32_t type = 0;          // sh_type as stored
    uint32_t flags = 0;         // sh_flags; the compression bit is cleared once inflated
    uint32_t addr = 0;          // guest address the section belongs at
    uint32_t size = 0;          // sh_size, or the inflated size of a compressed section
    std::vector<uint8_t> data;  // contents; empty for types 0 (null) and 8 (no bits)
};

constexpr uint32_t elf_section_compressed = 0x08000000;

// The sections of image in header order, or nothing with the reason in *error (when
// error is not null): "not an ELF", "not ELF32 big-endian", "bad section header table",
// "section data out of range", "compressed section too small",
// "cannot decompress an RPX section".
std::optional<std::vector<ElfSection>> read_elf_sections(const std::vector<uint8_t>& image,
                                                         std::string* error);

// The first section named exactly name, or null.
const ElfSection* find_section(const std::vector<ElfSection>& sections, const std::string& name);
