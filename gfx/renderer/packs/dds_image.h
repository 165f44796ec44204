// DDS files of texture packs and dumps. load_dds reads a pack file: every level that
// fits completely in the file, up to the count its header gives; false with the reason
// in *error (when given) for a file that is unreadable, malformed or of a format outside
// the table. The file is read whole, as a regular file of at most 1 GiB (a FIFO, a device
// or a folder in its place gives the reason, a missing file "can't open"); sizes and level
// counts are checked before the levels are copied, so a malformed header cannot make the
// reader allocate more than the file holds.
// save_dds writes one level with a DX10 header, making the folders above it, whole or not
// at all (platform/file_write.h); true when everything was written, else the failure (the
// folder that could not be made, or the file) in *failure when given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_write.h"

namespace tnrx::gfx {

struct DdsImage {
    uint32_t dxgi = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    std::vector<uint8_t> data;      // the levels one after another
    std::vector<uint64_t> offsets;  // the byte offset of each level in data
};

bool load_dds(const std::filesystem::path& path, DdsImage& out, std::string* error);

bool save_dds(const std::filesystem::path& path, uint32_t dxgi, uint32_t width, uint32_t height,
              const uint8_t* data, uint64_t size, tnrx::platform::WriteError* failure = nullptr);

}  // namespace tnrx::gfx
