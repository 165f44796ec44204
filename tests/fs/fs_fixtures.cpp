/*
 * Moves test data between memory and disk, and edits a .wua image held as a byte vector. Field
 * access runs in layers: the section helpers turn a section number into a footer field, the footer
 * helpers find that field from the image's end, and get_be and set_be do the big-endian work.
 * replace_section builds a new image with these helpers and leaves its input unchanged.
 */
#include "tests/fs/fs_fixtures.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace tnrx::fs::test {

namespace stdfs = std::filesystem;

void write_file(const stdfs::path& path, const Bytes& bytes) {
    stdfs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_text(const stdfs::path& path, std::string_view text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

Bytes read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not open gives an empty vector, just as an empty file does.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entry_names(const std::vector<TreeEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.emplace_back(e.name);
    return out;
}

std::string tree_text(const Tree& tree, std::string_view path) {
    auto bytes = read_all(tree, path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

Bytes random_bytes(std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

uint64_t get_be(const Bytes& b, std::size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b.at(at + i);
    return v;
}

void set_be(Bytes& b, std::size_t at, uint64_t v, int bytes) {
    // Fills from the last byte back and drops bits that do not fit: 0x10203 in two bytes stores 02
    // 03.
    for (int i = bytes - 1; i >= 0; --i) {
        b.at(at + i) = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

static std::size_t footer_at(const Bytes& wua) { return wua.size() - 144; }

uint64_t footer_field(const Bytes& wua, std::size_t field) {
    // The fields from offset 136 on are 4 bytes wide and end at 144; the earlier ones are 8.
    int width = field >= WuaFooter::kVersion ? 4 : 8;
    return get_be(wua, footer_at(wua) + field, width);
}

void set_footer_field(Bytes& wua, std::size_t field, uint64_t v) {
    int width = field >= WuaFooter::kVersion ? 4 : 8;
    set_be(wua, footer_at(wua) + field, v, width);
}

uint64_t section_offset(const Bytes& wua, WuaSection s) {
    // Each section has a 16-byte pair, offset then size: kTree (3) has its offset at 48 and its
    // size at 56.
    return footer_field(wua, 16 * static_cast<std::size_t>(s));
}
uint64_t section_size(const Bytes& wua, WuaSection s) {
    return footer_field(wua, 16 * static_cast<std::size_t>(s) + 8);
}

std::size_t tree_entry(const Bytes& wua, std::size_t index) {
    return static_cast<std::size_t>(section_offset(wua, kTree)) + 16 * index;
}

Bytes replace_section(const Bytes& wua, WuaSection s, const Bytes& content) {
    // Our writer lays the sections out in footer order; keep that order.
    Bytes out(wua.begin(), wua.begin() + static_cast<std::ptrdiff_t>(section_offset(wua, kRecords)));
    uint64_t offsets[6];
    uint64_t sizes[6];
    offsets[kData] = section_offset(wua, kData);
    sizes[kData] = section_size(wua, kData);
    for (int i = kRecords; i <= kTree; ++i) {
        auto sec = static_cast<WuaSection>(i);
        offsets[i] = out.size();
        if (sec == s) {
            out.insert(out.end(), content.begin(), content.end());
        } else {
            auto at = wua.begin() + static_cast<std::ptrdiff_t>(section_offset(wua, sec));
            out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(section_size(wua, sec)));
        }
        sizes[i] = out.size() - offsets[i];
    }
    // Both metadata sections come out empty, whatever the input image held in them.
    offsets[kMetaDir] = offsets[kMetaData] = out.size();
    sizes[kMetaDir] = sizes[kMetaData] = 0;
    // The old footer must be in place before the fields are set, because set_footer_field finds it
    // from the end of the image. Fields not set below, such as version and magic, keep their old
    // values.
    out.insert(out.end(), wua.end() - 144, wua.end());
    for (int i = 0; i < 6; ++i) {
        set_footer_field(out, 16 * i, offsets[i]);
        set_footer_field(out, 16 * i + 8, sizes[i]);
    }
    set_footer_field(out, WuaFooter::kTotal, out.size());
    return out;
}

}  // namespace tnrx::fs::test
