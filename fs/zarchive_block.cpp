// Block reads of .wua archives: offset records, raw and zstd blocks, and the per-thread
// cache of the last block read.
#include <cstring>
#include <zstd.h>

#include "fs/big_endian.h"
#include "fs/zarchive.h"

namespace tnrx::fs {

namespace {

// The block most recently read on this thread. Keyed by the archive's identity, not its
// address, so a block of a freed archive is never served to a later one at that address.
struct BlockCache {
  std::uint64_t archive = 0;  // 0: none (identities start at 1)
  std::optional<std::uint64_t> block;
  std::vector<std::uint8_t> data = std::vector<std::uint8_t>(kWuaBlockSize);
};

struct DecompressState {
  std::vector<std::uint8_t> compressed;
  ZSTD_DCtx* dctx = nullptr;
  ~DecompressState() {
    if (dctx) ZSTD_freeDCtx(dctx);
  }
};

thread_local BlockCache t_cache;
thread_local DecompressState t_decompress;

}  // namespace

bool ZArchive::read_block(std::uint64_t block, std::vector<std::uint8_t>& out) const {
  out.resize(kWuaBlockSize);
  return read_block_into(block, out.data());
}

bool ZArchive::read_block_into(std::uint64_t block, std::uint8_t* out) const {
  return read_blocks_into(block, 1, out) == 1;
}

std::uint64_t ZArchive::read_blocks_into(std::uint64_t first, std::uint64_t count,
                                         std::uint8_t* out) const {
  const std::uint64_t record = first / kWuaBlocksPerRecord;
  if (count == 0 || record >= offset_records_.size() / kWuaOffsetRecordSize) return 0;
  const std::uint64_t k = first % kWuaBlocksPerRecord;
  if (count > kWuaBlocksPerRecord - k) count = kWuaBlocksPerRecord - k;
  const std::uint8_t* r = offset_records_.data() + record * kWuaOffsetRecordSize;
  std::uint64_t position = be64(r);
  // A base past the archive's end can only fail; refusing it here also keeps the sums
  // below from wrapping round to a place inside the file.
  if (position > file_size_) return 0;
  auto stored = [&](std::uint64_t i) { return be16(r + 8 + 2 * i); };
  for (std::uint64_t i = 0; i < k; ++i) position += std::uint64_t{stored(i)} + 1;
  if (position > UINT64_MAX - data_offset_) return 0;
  const std::uint64_t at = data_offset_ + position;
  // The blocks of one record lie back to back: their stored bytes come in one host read.
  std::uint64_t n = 0;
  for (std::uint64_t i = 0; i < count; ++i) n += std::uint64_t{stored(k + i)} + 1;
  // Hostile offset records may point anywhere: never read past the archive's end.
  if (n > file_size_ || at > file_size_ - n) return 0;

  if (count == 1 && stored(k) == 0xFFFF) {
    return pread_exact(handle_.get(), at, out, kWuaBlockSize) ? 1 : 0;
  }
  DecompressState& d = t_decompress;
  if (d.compressed.size() < n) d.compressed.resize(n);
  if (!pread_exact(handle_.get(), at, d.compressed.data(), n)) {
    if (count == 1) return 0;
    // Somewhere in the run the host read fails: block by block, so that the blocks
    // before the failing one still arrive.
    for (std::uint64_t i = 0; i < count; ++i) {
      if (read_blocks_into(first + i, 1, out + i * kWuaBlockSize) != 1) return i;
    }
    return count;
  }
  if (!d.dctx) {
    d.dctx = ZSTD_createDCtx();
    if (!d.dctx) return 0;
  }
  const std::uint8_t* in = d.compressed.data();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t code = stored(k + i);
    const std::uint64_t size = std::uint64_t{code} + 1;
    std::uint8_t* dst = out + i * kWuaBlockSize;
    if (code == 0xFFFF) {
      std::memcpy(dst, in, kWuaBlockSize);
    } else {
      size_t got = ZSTD_decompressDCtx(d.dctx, dst, kWuaBlockSize, in, size);
      if (ZSTD_isError(got)) return i;
      std::memset(dst + got, 0, kWuaBlockSize - got);
    }
    in += size;
  }
  return count;
}

std::uint64_t ZArchive::read_stream(std::uint64_t pos, void* dst, std::uint64_t length) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  BlockCache& cache = t_cache;
  std::uint64_t total = 0;
  while (total < length) {
    const std::uint64_t at = pos + total;
    const std::uint64_t block = at / kWuaBlockSize;
    const std::uint64_t in_block = at % kWuaBlockSize;
    const bool cached = cache.archive == identity_ && cache.block == block;
    if (!cached && in_block == 0 && length - total >= kWuaBlockSize) {
      // Whole blocks wanted: straight into the caller's buffer, no copy, cache kept. A
      // failed read leaves the caller's bytes undefined past `total`, as a short read may.
      const std::uint64_t wanted = (length - total) / kWuaBlockSize;
      const std::uint64_t got = read_blocks_into(block, wanted, out + total);
      total += got * kWuaBlockSize;
      if (got == 0) break;
      continue;
    }
    if (!cached) {
      cache.archive = identity_;
      cache.block.reset();
      if (!read_block(block, cache.data)) break;
      cache.block = block;
    }
    std::uint64_t n = length - total;
    if (n > kWuaBlockSize - in_block) n = kWuaBlockSize - in_block;
    std::memcpy(out + total, cache.data.data() + in_block, n);
    total += n;
  }
  return total;
}

}  // namespace tnrx::fs
