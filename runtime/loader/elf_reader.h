// Section reader for RPX images (big-endian ELF32 whose sections may be zlib-compressed).
// Reads only the section header table; never touches guest memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tnrx {

// One section of an executable. Its position in the list is its ELF section index.
// The name is a view into name_table, one copy of the section-name table shared by every
// section of the image, so hostile names that overlap cost no more than the table itself.
struct ElfSection {
    std::string_view name;                          // from the section-name table; empty when out of it
    uint32_t type = 0;                              // sh_type as stored
    uint32_t flags = 0;                             // sh_flags; the compression bit is cleared once inflated
    uint32_t addr = 0;                              // guest address the section belongs at
    uint32_t size = 0;                              // sh_size, or the inflated size of a compressed section
    std::vector<uint8_t> data;                      // contents; empty for types 0 (null) and 8 (no bits)
    std::shared_ptr<const std::string> name_table;  // keeps name's bytes alive
    // When not null, the contents (size bytes) were written here by a SectionPlacer and
    // data is empty. Copies of the section share these bytes.
    uint8_t* placed = nullptr;

    // The contents, wherever they live.
    std::span<uint8_t> contents() {
        return placed ? std::span<uint8_t>(placed, size) : std::span<uint8_t>(data);
    }
    std::span<const uint8_t> contents() const {
        return placed ? std::span<const uint8_t>(placed, size) : std::span<const uint8_t>(data);
    }

    // Gives the section a name of its own (for sections built by code, not read).
    void set_name(std::string_view text) {
        name_table = std::make_shared<const std::string>(text);
        name = *name_table;
    }
};

constexpr uint32_t elf_section_compressed = 0x08000000;

class WriteProgress;

// A destination for a section's contents, or null (at) for a buffer of the section's own.
// When progress is given with a destination, the reader advances it as the contents are
// written and finishes it when it is done with the section, written whole or not.
struct SectionPlacement {
    SectionPlacement(uint8_t* at = nullptr, std::shared_ptr<WriteProgress> progress = {})
        : at(at), progress(std::move(progress)) {}
    uint8_t* at;
    std::shared_ptr<WriteProgress> progress;
};

// Where a section's contents are to be written: a destination for section.size bytes
// (the inflated size of a compressed one). Asked before the contents are read, with the
// name not yet known, and only for sections whose address range no other section with
// contents overlaps, so that destinations chosen by address never share a byte.
using SectionPlacer = std::function<SectionPlacement(const ElfSection& section)>;

// The sections of image in header order, or nothing with the reason in *error (when
// error is not null): "not an ELF", "not ELF32 big-endian", "bad section header table",
// "section data out of range", "compressed section too small",
// "cannot decompress an RPX section". On failure, placed destinations may hold partial
// contents.
std::optional<std::vector<ElfSection>> read_elf_sections(const std::vector<uint8_t>& image,
                                                         std::string* error, const SectionPlacer& place = {});

// The zero-terminated strings of table at offsets, as views into it: each runs to its first
// zero byte or the table's end; an offset at or past the end gives an empty view. The work is
// bounded by the table's size plus the sort of the offsets, however the strings overlap.
std::vector<std::string_view> strings_at(std::string_view table, const std::vector<uint32_t>& offsets);

// The first section named exactly name, or null.
const ElfSection* find_section(const std::vector<ElfSection>& sections, std::string_view name);

}  // namespace tnrx
