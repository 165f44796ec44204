/*
 * Builds a single-level DDS file in memory, always with the DX10 extension so that the format is
 * stored as a DXGI number, and writes it out in one call.
 */
#include <cstring>

#include "gfx/renderer/packs/dds_format.h"
#include "gfx/renderer/packs/dds_image.h"
#include "platform/file_write.h"

namespace tnrx::gfx {
namespace {

void put_word(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
}

}  // namespace

bool save_dds(const std::filesystem::path& path, uint32_t dxgi, uint32_t width, uint32_t height,
              const uint8_t* data, uint64_t size, tnrx::platform::WriteError* failure) {
    const bool block = dds_block_compressed(dxgi);
    // Zero-filled, so header words not set below are 0. The level data follows the 148 header
    // bytes.
    std::vector<uint8_t> file(148 + static_cast<size_t>(size), 0);
    std::memcpy(file.data(), "DDS ", 4);
    put_word(file, 4, 124);
    // The flags must agree with word 20: for block formats it holds the size of the whole level,
    // otherwise the bytes of one row.
    put_word(file, 8, block ? 0x81007u : 0x100Fu);
    put_word(file, 12, height);
    put_word(file, 16, width);
    put_word(file, 20, block ? static_cast<uint32_t>(dds_level_size(dxgi, width, height)) : width * 4);
    put_word(file, 28, 1);
    put_word(file, 76, 32);
    put_word(file, 80, 4);
    std::memcpy(&file[84], "DX10", 4);
    put_word(file, 108, 0x1000);
    put_word(file, 128, dxgi);
    put_word(file, 132, 3);
    put_word(file, 140, 1);
    // With no data the vector ends at 148, so indexing that position would be out of range.
    if (size) std::memcpy(&file[148], data, static_cast<size_t>(size));
    tnrx::platform::WriteFileOptions options;
    options.replace.sync = false;
    options.replace.keep_permissions = false;
    options.make_parent = true;
    return tnrx::platform::hand_on(tnrx::platform::write_file(path, file.data(), file.size(), options),
                                   failure);
}

}  // namespace tnrx::gfx
