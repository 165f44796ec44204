/*
 * Finds replacement textures by file name alone: a scan walks the folder tree, parses each DDS
 * file's stem and stores its path under a 64-bit key made of width, height and CRC. Lookups build
 * the same key, so the scan and the lookup must go on sharing texture_pack_key. No DDS file is
 * opened here; a damaged one is noticed only when it is loaded.
 */
#include "gfx/renderer/packs/pack_index.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tnrx::gfx {
namespace {

// Stops after five digits, so value cannot pass 99999 or overflow. Of "123456" it takes 12345 and
// leaves the 6, on which the caller's separator test then fails.
bool read_decimal(const std::string& s, size_t& at, uint32_t& value) {
    const size_t start = at;
    value = 0;
    while (at < s.size() && at - start < 5 && s[at] >= '0' && s[at] <= '9')
        value = value * 10 + (s[at++] - '0');
    return at > start;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_dds_extension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dds";
}

// Folder symbolic links are not followed, so a link loop cannot make the walk endless.
void collect_dds(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                           ec);
    // A folder that cannot be opened adds nothing, and the walk goes on with its siblings.
    if (ec) return;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        std::error_code sec;
        // Looks at the entry itself, not at a link's target. A link to a folder is therefore not
        // entered, while a link to a regular .dds file still passes the is_regular_file test
        // below, which follows links.
        const std::filesystem::file_status own = it->symlink_status(sec);
        if (sec) continue;
        if (std::filesystem::is_directory(own)) {
            collect_dds(it->path(), out);
        } else if (it->is_regular_file(sec) && !sec && is_dds_extension(it->path())) {
            out.push_back(it->path());
        }
    }
}

}  // namespace

// 256 x 128 with CRC 1234ABCD gives 0x010000801234ABCD. Sides are cut to 16 bits, so 65537 would
// share a key with 1.
uint64_t texture_pack_key(uint32_t width, uint32_t height, uint32_t crc) {
    return (static_cast<uint64_t>(width & 0xFFFF) << 48) | (static_cast<uint64_t>(height & 0xFFFF) << 32) |
           crc;
}

std::string texture_dump_name(uint32_t width, uint32_t height, uint32_t crc) {
    char name[64];
    std::snprintf(name, sizeof name, "tex_%ux%u_%08X.dds", width, height, crc);
    return name;
}

// The outputs may already be changed when this returns false, so callers must use them only on
// success.
bool parse_texture_pack_name(const std::string& stem, uint32_t& width, uint32_t& height, uint32_t& crc) {
    if (stem.compare(0, 4, "tex_") != 0 && stem.compare(0, 4, "TEX_") != 0) return false;
    size_t at = 4;
    if (!read_decimal(stem, at, width)) return false;
    if (at >= stem.size() || (stem[at] != 'x' && stem[at] != 'X')) return false;
    ++at;
    if (!read_decimal(stem, at, height)) return false;
    if (at >= stem.size() || stem[at] != '_') return false;
    ++at;
    if (stem.size() < at + 8) return false;
    crc = 0;
    for (size_t i = 0; i < 8; ++i) {
        const int d = hex_digit(stem[at + i]);
        if (d < 0) return false;
        crc = crc << 4 | static_cast<uint32_t>(d);
    }
    return width != 0 && height != 0;
}

uint64_t scan_texture_pack(TexturePackIndex& index, const std::filesystem::path& folder) {
    index.clear();
    std::vector<std::filesystem::path> files;
    collect_dds(folder, files);
    // Directory order is unspecified; sorting makes the choice between files with equal keys the
    // same on every run.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
        uint32_t width = 0, height = 0, crc = 0;
        if (!parse_texture_pack_name(file.stem().string(), width, height, crc)) continue;
        index[texture_pack_key(width, height, crc)] = file;
    }
    return index.size();
}

// The pointer leads into the index and is dead once scan_texture_pack rebuilds it.
const std::filesystem::path* find_texture_replacement(const TexturePackIndex& index, uint32_t width,
                                                      uint32_t height, uint32_t crc) {
    const auto it = index.find(texture_pack_key(width, height, crc));
    return it == index.end() ? nullptr : &it->second;
}

}  // namespace tnrx::gfx
