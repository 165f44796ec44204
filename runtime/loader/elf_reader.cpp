// RPX section reader: header checks, section records, inflation of compressed sections,
// then names from the section-name table. Offsets from the file are checked in 64 bits.
#include "runtime/loader/elf_reader.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "runtime/loader/inflate.h"
#include "runtime/ops/ops_memory.h"

namespace {

// DEFLATE's densest output is a 258-byte match in two bits, so a stream cannot inflate
// to more than this many bytes per stored byte.
constexpr uint64_t max_inflate_ratio = 1032;

using tnrx::ops::load_u16;
using tnrx::ops::load_u32;

bool fail(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

// Inflates a compressed section's stored bytes (size prefix and zlib stream) into out.
bool inflate_section(const uint8_t* stored, size_t stored_size, std::vector<uint8_t>& out,
                     uint32_t& inflated_size) {
    inflated_size = load_u32(stored, 0);
    const uint8_t* stream = stored + 4;
    size_t stream_size = stored_size - 4;
    if (inflated_size > uint64_t(stream_size) * max_inflate_ratio) return false;
    try {
        out.reserve(inflated_size);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return zlib_inflate(stream, stream_size, out, inflated_size) && out.size() == inflated_size;
}

}  // namespace

std::optional<std::vector<ElfSection>> read_elf_sections(const std::vector<uint8_t>& image,
                                                         std::string* error) {
    const uint8_t* h = image.data();
    const uint64_t image_size = image.size();
    if (image_size < 52 || h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') {
        fail(error, "not an ELF");
        return std::nullopt;
    }
    if (h[4] != 1 || h[5] != 2) {
        fail(error, "not ELF32 big-endian");
        return std::nullopt;
    }
    const uint64_t shoff = load_u32(h, 32);
    const uint64_t shentsize = load_u16(h, 46);
    const uint64_t shnum = load_u16(h, 48);
    const uint64_t shstrndx = load_u16(h, 50);
    if (shentsize < 40 || shstrndx >= shnum || shoff + shnum * shentsize > image_size) {
        fail(error, "bad section header table");
        return std::nullopt;
    }

    std::vector<ElfSection> sections(shnum);
    std::vector<uint32_t> name_offsets(shnum);
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint8_t* e = h + shoff + i * shentsize;
        ElfSection& s = sections[i];
        name_offsets[i] = load_u32(e, 0);
        s.type = load_u32(e, 4);
        s.flags = load_u32(e, 8);
        s.addr = load_u32(e, 12);
        const uint64_t offset = load_u32(e, 16);
        s.size = load_u32(e, 20);
        if (s.type == 0 || s.type == 8) continue;
        if (offset + s.size > image_size) {
            fail(error, "section data out of range");
            return std::nullopt;
        }
        const uint8_t* stored = h + offset;
        if (!(s.flags & elf_section_compressed)) {
            s.data.assign(stored, stored + s.size);
            continue;
        }
        if (s.size < 4) {
            fail(error, "compressed section too small");
            return std::nullopt;
        }
        uint32_t inflated_size = 0;
        if (!inflate_section(stored, s.size, s.data, inflated_size)) {
            fail(error, "cannot decompress an RPX section");
            return std::nullopt;
        }
        s.size = inflated_size;
        s.flags &= ~elf_section_compressed;
    }

    const std::vector<uint8_t>& names = sections[shstrndx].data;
    auto table = std::make_shared<const std::string>(names.begin(), names.end());
    std::vector<std::string_view> views = strings_at(*table, name_offsets);
    for (uint64_t i = 0; i < shnum; ++i) {
        sections[i].name_table = table;
        sections[i].name = views[i];
    }
    return sections;
}

std::vector<std::string_view> strings_at(std::string_view table,
                                        const std::vector<uint32_t>& offsets) {
    // Offsets are visited from the highest down, and a scan stops at the previous offset,
    // whose end is already known: all strings together scan the table at most once.
    std::vector<uint32_t> order(offsets.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return offsets[a] > offsets[b]; });
    std::vector<std::string_view> views(offsets.size());
    uint64_t known_start = table.size();  // strings starting here end at known_end
    uint64_t known_end = table.size();
    for (uint32_t i : order) {
        const uint64_t at = offsets[i];
        if (at >= table.size()) continue;
        uint64_t end = at;
        while (end < known_start && table[end] != 0) ++end;
        if (end == known_start) end = known_end;
        known_start = at;
        known_end = end;
        views[i] = table.substr(at, end - at);
    }
    return views;
}

const ElfSection* find_section(const std::vector<ElfSection>& sections, std::string_view name) {
    for (const ElfSection& s : sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}
