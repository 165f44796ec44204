/*
 * Builds a 32-bit BMP in memory and hands it to the platform writer in one piece. save_capture
 * calls write_bmp, which starts from bmp_header and appends the rows, and then reports the outcome
 * on stdout or stderr.
 */
#include "gfx/present/bmp_capture.h"
#include "platform/text_format.h"

#include <cstdio>

namespace tnrx::gfx {
namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Low byte first, as BMP wants whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> bmp_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    put32(h, 2, static_cast<uint32_t>(54 + uint64_t{width} * height * 4));
    put32(h, 10, 54);
    put32(h, 14, 40);
    put32(h, 18, width);
    // A positive height means rows stored bottom up, so write_bmp has to append them in that
    // order.
    put32(h, 22, height);
    h[26] = 1;
    h[28] = 32;
    return h;
}

bool write_bmp(const std::string& path, const uint8_t* texels, uint32_t width, uint32_t height,
               tnrx::platform::WriteError* failure) {
    std::vector<uint8_t> file = bmp_header(width, height);
    const size_t row = size_t{width} * 4;
    file.reserve(file.size() + row * height);
    // y is compared before it is decremented, so the body sees height - 1 down to 0, and a zero
    // height adds no rows.
    for (uint32_t y = height; y-- > 0;) file.insert(file.end(), texels + row * y, texels + row * (y + 1));
    return tnrx::platform::hand_on(tnrx::platform::write_file(path, file.data(), file.size()), failure);
}

bool save_capture(const std::string& path, const uint8_t* texels, uint32_t width, uint32_t height) {
    tnrx::platform::WriteError failure;
    if (!write_bmp(path, texels, width, height, &failure)) {
        std::fprintf(stderr, "capture: %s\n",
                     tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
        return false;
    }
    std::printf("capture: %s (%ux%u)\n", tnrx::platform::escaped_for_report(path).c_str(), width, height);
    return true;
}

}  // namespace tnrx::gfx
