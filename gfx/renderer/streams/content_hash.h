// The renderer's one content hash of guest bytes (vertex streams, index buffers, texture
// images): a fixed 64-bit mix over 32-byte blocks, then 8-byte words, then single bytes.
// Words are read little-endian from the bytes as they lie in memory. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tnrx::gfx {

uint64_t content_hash64(const void* data, size_t size);

}  // namespace tnrx::gfx
