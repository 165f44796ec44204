// Block reads of .wua archives: offset records, raw and zstd blocks, the per-thread
// cache of the last block read, and the read-ahead of the next record for readers that
// go front to back.
#include <cstring>
#include <zstd.h>

#include "fs/big_endian.h"
#include "fs/zarchive.h"
#include "fs/zarchive_readahead.h"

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

// Where this thread's last run of blocks ended, and its read-ahead spans.
struct ReadState {
  std::uint64_t last_archive = 0;
  std::uint64_t next_block = 0;
  ReadAheadSpan spans[2];
};

thread_local BlockCache t_cache;
thread_local DecompressState t_decompress;
thread_local ReadState t_read;

}  // namespace

bool ZArchive::read_block(std::uint64_t block, std::vector<std::uint8_t>& out) const {
  out.resize(kWuaBlockSize);
  return read_block_into(block, out.data());
}

bool ZArchive::read_block_into(std::uint64_t block, std::uint8_t* out) const {
  return read_blocks_into(block, 1, out) == 1;
}

bool ZArchive::host_range(std::uint64_t record, std::uint64_t k, std::uint64_t count,
                          std::uint64_t& at, std::uint64_t& n) const {
  if (record >= offset_records_.size() / kWuaOffsetRecordSize) return false;
  const std::uint8_t* r = offset_records_.data() + record * kWuaOffsetRecordSize;
  std::uint64_t position = be64(r);
  // A base past the archive's end can only fail; refusing it here also keeps the sums
  // below from wrapping round to a place inside the file.
  if (position > file_size_) return false;
  auto stored = [&](std::uint64_t i) { return std::uint64_t{be16(r + 8 + 2 * i)} + 1; };
  for (std::uint64_t i = 0; i < k; ++i) position += stored(i);
  if (position > UINT64_MAX - data_offset_) return false;
  at = data_offset_ + position;
  n = 0;
  for (std::uint64_t i = 0; i < count; ++i) n += stored(k + i);
  // Hostile offset records may point anywhere: never read past the archive's end.
  return n <= file_size_ && at <= file_size_ - n;
}

void ZArchive::read_ahead(std::uint64_t record, ReadAheadSpan& span) const {
  // The blocks of the record that lie inside the file (all of them in a sound archive).
  for (std::uint64_t count = kWuaBlocksPerRecord; count > 0; --count) {
    std::uint64_t at = 0, n = 0;
    if (host_range(record, 0, count, at, n)) {
      span.request(identity_, handle_.get(), at, n);
      return;
    }
  }
}

std::uint64_t ZArchive::read_blocks_into(std::uint64_t first, std::uint64_t count,
                                         std::uint8_t* out) const {
  const std::uint64_t record = first / kWuaBlocksPerRecord;
  const std::uint64_t k = first % kWuaBlocksPerRecord;
  if (count == 0) return 0;
  if (count > kWuaBlocksPerRecord - k) count = kWuaBlocksPerRecord - k;
  // The blocks of one record lie back to back: their stored bytes come in one host read.
  std::uint64_t at = 0, n = 0;
  if (!host_range(record, k, count, at, n)) return 0;
  const std::uint8_t* r = offset_records_.data() + record * kWuaOffsetRecordSize;
  auto stored = [&](std::uint64_t i) { return be16(r + 8 + 2 * i); };

  ReadState& t = t_read;
  const bool sequential = k == 0 || (t.last_archive == identity_ && t.next_block == first);
  const std::uint8_t* in = nullptr;
  int span = -1;
  for (int i = 0; i < 2 && span < 0; ++i) {
    if (t.spans[i].covers(identity_, at, n)) {
      span = i;
      in = t.spans[i].settle(at);
    }
  }
  const bool raw_into_out = !in && count == 1 && stored(k) == 0xFFFF;
  if (raw_into_out) {
    if (!pread_exact(handle_.get(), at, out, kWuaBlockSize)) return 0;
  } else if (!in) {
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
    in = d.compressed.data();
  }
  t.last_archive = identity_;
  t.next_block = first + count;
  // A reader going front to back through the record will want the next one: its host
  // read runs on the helper while this run is decompressed.
  if (sequential && k + count == kWuaBlocksPerRecord) read_ahead(record + 1, t.spans[span == 0]);
  if (raw_into_out) return 1;

  DecompressState& d = t_decompress;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint16_t code = stored(k + i);
    const std::uint64_t size = std::uint64_t{code} + 1;
    std::uint8_t* dst = out + i * kWuaBlockSize;
    if (code == 0xFFFF) {
      std::memcpy(dst, in, kWuaBlockSize);
    } else {
      if (!d.dctx) {
        d.dctx = ZSTD_createDCtx();
        if (!d.dctx) return i;
      }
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
