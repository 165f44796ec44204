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
  const std::uint64_t record = block / kWuaBlocksPerRecord;
  if (record >= offset_records_.size() / kWuaOffsetRecordSize) return false;
  const std::uint8_t* r = offset_records_.data() + record * kWuaOffsetRecordSize;
  std::uint64_t position = be64(r);
  // A base past the archive's end can only fail; refusing it here also keeps the sum
  // below from wrapping round to a place inside the file.
  if (position > file_size_) return false;
  auto stored = [&](std::uint64_t k) { return be16(r + 8 + 2 * k); };
  const std::uint64_t k = block % kWuaBlocksPerRecord;
  for (std::uint64_t i = 0; i < k; ++i) position += std::uint64_t{stored(i)} + 1;
  if (position > UINT64_MAX - data_offset_) return false;
  const std::uint64_t at = data_offset_ + position;
  const std::uint16_t code = stored(k);
  const std::uint64_t n = std::uint64_t{code} + 1;
  // Hostile offset records may point anywhere: never read past the archive's end.
  if (n > file_size_ || at > file_size_ - n) return false;

  out.resize(kWuaBlockSize);
  if (code == 0xFFFF) return pread_exact(handle_.get(), at, out.data(), kWuaBlockSize);

  DecompressState& d = t_decompress;
  if (d.compressed.size() < n) d.compressed.resize(n);
  if (!pread_exact(handle_.get(), at, d.compressed.data(), n)) return false;
  if (!d.dctx) {
    d.dctx = ZSTD_createDCtx();
    if (!d.dctx) return false;
  }
  size_t got = ZSTD_decompressDCtx(d.dctx, out.data(), kWuaBlockSize, d.compressed.data(), n);
  if (ZSTD_isError(got)) return false;
  std::memset(out.data() + got, 0, kWuaBlockSize - got);
  return true;
}

std::uint64_t ZArchive::read_stream(std::uint64_t pos, void* dst, std::uint64_t length) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  BlockCache& cache = t_cache;
  std::uint64_t total = 0;
  while (total < length) {
    const std::uint64_t at = pos + total;
    const std::uint64_t block = at / kWuaBlockSize;
    const std::uint64_t in_block = at % kWuaBlockSize;
    if (cache.archive != identity_ || cache.block != block) {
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
