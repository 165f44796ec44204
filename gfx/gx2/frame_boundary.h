// The frame boundary's pieces that tests and the dump use: the BMP writer and the pacing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_write.h"

namespace tnrx::gfx {

// A 24-bit bottom-up BMP of RGBA8 pixels (rows top first, alpha dropped), written whole
// or not at all (platform/file_write.h); the failure, told by the caller. Fewer pixels
// than the size needs: nothing written, EINVAL.
tnrx::platform::WriteError write_bmp(const std::string& path, const std::vector<uint8_t>& rgba,
                                     uint32_t width, uint32_t height);

// The pacing period in ns for a pacing mode (>0 fps, 0 swap interval) and swap interval.
int64_t pacing_period_ns(double pacing, uint32_t swap_interval);
// Holds the frame rate: sleeps until one period after the last deadline (never earlier
// than now, so late frames do not catch up). Nothing in unlimited pacing.
void pace_frame();

}  // namespace tnrx::gfx
