/*
 * Turns a DDS file into a DdsImage. The file is read whole, its header is copied into a fixed
 * buffer, and the pixel format, the sides and the level count are checked before level data is
 * copied. The format comes first because it decides both how large a level is and where the level
 * data begins. The output is assigned only after the last check, so a refused file leaves the
 * caller's image as it was.
 */
#include <cstring>

#include "gfx/renderer/packs/dds_format.h"
#include "gfx/renderer/packs/dds_image.h"
#include "platform/file_read.h"

namespace tnrx::gfx {
namespace {

constexpr uint32_t kMaxSide = 16384;
// No image of at most 16384 texels a side has more levels than this; a header that
// promises more is malformed.
constexpr uint32_t kMaxLevels = 15;
// Far above any texture a pack holds (a 8192 x 8192 RGBA image with its levels is 341 MiB);
// a larger file is not read.
constexpr uint64_t kMaxDdsFileBytes = 1u << 30;

void set_error_text(std::string* error, const char* text) {
    if (error) *error = text;
}

// Goes through memcpy because the address need not be aligned for a 32-bit load. DDS words are
// little-endian, so this counts on a little-endian host.
uint32_t word_at(const uint8_t* header, size_t offset) {
    uint32_t v;
    std::memcpy(&v, header + offset, 4);
    return v;
}

uint32_t fourcc(const char* text) { return word_at(reinterpret_cast<const uint8_t*>(text), 0); }

// A non-null error means the format was refused and dxgi must not be used. Level data starts at
// 128, after the 4-byte magic and the 124-byte header; the DX10 extension adds 20 bytes and moves
// it to 148.
struct PixelFormat {
    uint32_t dxgi = 0;
    uint64_t data_offset = 128;
    const char* error = nullptr;
};

PixelFormat read_pixel_format(const uint8_t* header, uint64_t file_size) {
    PixelFormat pf;
    const uint32_t flags = word_at(header, 80);
    if (flags & 4) {
        const uint32_t code = word_at(header, 84);
        if (code == fourcc("DX10")) {
            // The header buffer is zero-padded, so without this test a cut extension would be read
            // as zeros.
            if (file_size < 148) {
                pf.error = "truncated DX10 header";
                return pf;
            }
            pf.dxgi = word_at(header, 128);
            // Dimension 3 is a 2D texture. An array size of 0 or 1 passes, 2 or more is refused.
            if (word_at(header, 132) != 3 || word_at(header, 140) >= 2)
                pf.error = "only single 2D textures are supported";
            pf.data_offset = 148;
            return pf;
        }
        static const struct {
            const char* code;
            uint32_t dxgi;
        } kFourCc[] = {{"DXT1", kDxgiBc1}, {"DXT2", kDxgiBc2}, {"DXT3", kDxgiBc2},
                       {"DXT4", kDxgiBc3}, {"DXT5", kDxgiBc3}, {"ATI1", kDxgiBc4},
                       {"BC4U", kDxgiBc4}, {"ATI2", kDxgiBc5}, {"BC5U", kDxgiBc5}};
        for (const auto& row : kFourCc)
            if (code == fourcc(row.code)) {
                pf.dxgi = row.dxgi;
                return pf;
            }
        pf.error = "unsupported DDS format";
        return pf;
    }
    if (!(flags & 0x40) || word_at(header, 88) != 32) {
        pf.error = "unsupported DDS format";
        return pf;
    }
    // Red in the lowest byte means the bytes lie in memory as R, G, B, A; red in the third byte
    // means B, G, R, A.
    const uint32_t red_mask = word_at(header, 92);
    if (red_mask == 0x000000FFu) pf.dxgi = kDxgiR8G8B8A8;
    else if (red_mask == 0x00FF0000u) pf.dxgi = kDxgiB8G8R8A8;
    else pf.error = "unsupported DDS channel layout";
    return pf;
}

// Halves the longer side until it is 1: 256 x 64 gives 9 levels, 16384 gives 15.
uint32_t full_chain_levels(uint32_t width, uint32_t height) {
    uint32_t side = width > height ? width : height, n = 1;
    while (side > 1) side >>= 1, ++n;
    return n;
}

}  // namespace

bool load_dds(const std::filesystem::path& path, DdsImage& out, std::string* error) {
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxDdsFileBytes);
    if (!read) {
        if (error) *error = read.missing() ? std::string("can't open") : read.reason();
        return false;
    }
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(read.bytes.data());
    const uint64_t file_size = read.bytes.size();
    // The header is zero-padded: a short file fails below on its size, never reads past it.
    uint8_t header[148] = {};
    std::memcpy(header, bytes, file_size < sizeof header ? static_cast<size_t>(file_size) : sizeof header);
    if (file_size < 128 || std::memcmp(header, "DDS ", 4) != 0) {
        set_error_text(error, "not a DDS file");
        return false;
    }
    const uint32_t height = word_at(header, 12), width = word_at(header, 16);
    uint32_t levels = word_at(header, 28);
    if (levels == 0) levels = 1;
    const PixelFormat pf = read_pixel_format(header, file_size);
    if (pf.error) {
        set_error_text(error, pf.error);
        return false;
    }
    // The sides are bounded before dds_level_size sees them. For 256 x 256 a level count of 12
    // passes here and is cut to 9 below, while 16 is refused.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        dds_level_size(pf.dxgi, width, height) == 0 || levels > kMaxLevels) {
        set_error_text(error, "unsupported DDS size or format");
        return false;
    }
    // Levels past 1x1 do not exist; a count a little above the chain is cut to it.
    const uint32_t chain = full_chain_levels(width, height);
    if (levels > chain) levels = chain;

    std::vector<uint64_t> offsets;
    uint64_t total = 0;
    // A file that ends early keeps its leading whole levels. With data at 128, levels of 64, 16
    // and 4 bytes and a file of 210 bytes, the ends are 192, 208 and 212, so two levels stay and
    // total is 80.
    for (uint32_t i = 0; i < levels; ++i) {
        const uint64_t size = dds_level_size(pf.dxgi, width >> i, height >> i);
        if (pf.data_offset + total + size > file_size) break;
        offsets.push_back(total);
        total += size;
    }
    if (offsets.empty()) {
        set_error_text(error, "truncated DDS data");
        return false;
    }
    // Every level kept lies wholly in the file (checked above).
    const uint8_t* const levels_start = bytes + pf.data_offset;
    std::vector<uint8_t> data(levels_start, levels_start + total);
    out.dxgi = pf.dxgi;
    out.width = width;
    out.height = height;
    out.levels = static_cast<uint32_t>(offsets.size());
    out.data = std::move(data);
    out.offsets = std::move(offsets);
    return true;
}

}  // namespace tnrx::gfx
