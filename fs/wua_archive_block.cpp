// Block reads of .wua archives: offset records, raw and zstd blocks, and the per-thread
// cache of the last block read.
#include <cstring>
#include <optional>
#include <zstd.h>

#include "fs/big_endian.h"
#include "fs/wua_archive.h"

namespace tnrx::fs {

// One thread's compressed bytes and zstd context, kept for every block it reads.
struct DecompressState {
    std::vector<uint8_t> compressed;
    ZSTD_DCtx* dctx = nullptr;
    DecompressState() = default;
    DecompressState(const DecompressState&) = delete;
    DecompressState& operator=(const DecompressState&) = delete;
    ~DecompressState() {
        if (dctx) ZSTD_freeDCtx(dctx);
    }
};

namespace {

// Block i's size code in an offset record: its stored bytes less one, 0xFFFF when stored
// uncompressed.
uint16_t size_code(const uint8_t* record, uint64_t i) { return be16(record + 8 + 2 * i); }
uint64_t stored_bytes(const uint8_t* record, uint64_t i) { return uint64_t{size_code(record, i)} + 1; }

// The block most recently read on this thread. Keyed by the archive's identity, not its
// address, so a block of a freed archive is never served to a later one at that address.
struct BlockCache {
    uint64_t archive = 0;  // 0: none (identities start at 1)
    std::optional<uint64_t> block;
    std::vector<uint8_t> data = std::vector<uint8_t>(kWuaBlockSize);
};

// One object, so that its parts end together. A thread may still read archives after
// it is destroyed (from a thread-local destructor that runs later at the thread's exit):
// such reads take fresh state for the call.
thread_local bool t_state_ended = false;  // trivially destructible: valid until the very end
struct ThreadState {
    BlockCache cache;
    DecompressState decompress;
    ~ThreadState() { t_state_ended = true; }
};
thread_local ThreadState t_state;

ThreadState* thread_state() { return t_state_ended ? nullptr : &t_state; }

}  // namespace

bool WuaArchive::read_block(uint64_t block, std::vector<uint8_t>& out) const {
    out.resize(kWuaBlockSize);
    return read_block_into(block, out.data());
}

bool WuaArchive::read_block_into(uint64_t block, uint8_t* out) const {
    return read_blocks_into(block, 1, out) == 1;
}

const uint8_t* WuaArchive::offset_record(uint64_t record) const {
    if (record >= offset_records_.size() / kWuaOffsetRecordSize) return nullptr;
    return offset_records_.data() + record * kWuaOffsetRecordSize;
}

bool WuaArchive::host_range(uint64_t record, uint64_t k, uint64_t count, uint64_t& at, uint64_t& n) const {
    const uint8_t* r = offset_record(record);
    if (!r) return false;
    uint64_t position = be64(r);
    // A base past the archive's end can only fail; refusing it here also keeps the sums
    // below from wrapping round to a place inside the file.
    if (position > file_size_) return false;
    for (uint64_t i = 0; i < k; ++i) position += stored_bytes(r, i);
    if (position > UINT64_MAX - data_offset_) return false;
    at = data_offset_ + position;
    n = 0;
    for (uint64_t i = 0; i < count; ++i) n += stored_bytes(r, k + i);
    // Hostile offset records may point anywhere: never read past the archive's end.
    return n <= file_size_ && at <= file_size_ - n;
}

uint64_t WuaArchive::read_blocks_into(uint64_t first, uint64_t count, uint8_t* out) const {
    const uint64_t record = first / kWuaBlocksPerRecord;
    const uint64_t k = first % kWuaBlocksPerRecord;
    if (count == 0) return 0;
    if (count > kWuaBlocksPerRecord - k) count = kWuaBlocksPerRecord - k;
    const uint8_t* r = offset_record(record);
    if (!r) return 0;

    ThreadState* ts = thread_state();
    DecompressState ended_decompress;  // only for reads after the thread's state ended
    DecompressState& d = ts ? ts->decompress : ended_decompress;
    uint64_t done = 0;
    while (done < count) {
        // The blocks of one record lie back to back: a few at a time come in one host read.
        uint64_t run = 1;
        uint64_t bytes = stored_bytes(r, k + done);
        while (done + run < count && bytes + stored_bytes(r, k + done + run) <= kWuaHostReadBytes) {
            bytes += stored_bytes(r, k + done + run);
            ++run;
        }
        const uint64_t got = read_run(record, k + done, run, out + done * kWuaBlockSize, d);
        done += got;
        if (got < run) break;
    }
    return done;
}

uint64_t WuaArchive::read_run(uint64_t record, uint64_t k, uint64_t count, uint8_t* out,
                              DecompressState& d) const {
    uint64_t at = 0, n = 0;
    const bool in_file = host_range(record, k, count, at, n);
    if (count == 1) {
        if (!in_file) return 0;
        if (size_code(offset_record(record), k) == 0xFFFF)
            return pread_exact(handle_.get(), at, out, kWuaBlockSize) ? 1 : 0;
    }
    if (in_file && d.compressed.size() < n) d.compressed.resize(n);
    if (!in_file || !pread_exact(handle_.get(), at, d.compressed.data(), n)) {
        if (count == 1) return 0;
        // Somewhere in the run a block lies past the archive's end or the host read fails:
        // block by block, so that the blocks before the bad one still arrive.
        for (uint64_t i = 0; i < count; ++i) {
            if (read_run(record, k + i, 1, out + i * kWuaBlockSize, d) != 1) return i;
        }
        return count;
    }
    const uint8_t* r = offset_record(record);  // there: host_range found it
    const uint8_t* in = d.compressed.data();
    for (uint64_t i = 0; i < count; ++i) {
        const uint16_t c = size_code(r, k + i);
        const uint64_t size = uint64_t{c} + 1;
        uint8_t* dst = out + i * kWuaBlockSize;
        if (c == 0xFFFF) {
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

uint64_t WuaArchive::read_stream(uint64_t pos, void* dst, uint64_t length) const {
    auto* out = static_cast<uint8_t*>(dst);
    ThreadState* ts = thread_state();
    std::optional<BlockCache> ended_cache;  // only for reads after the thread's state ended
    BlockCache& cache = ts ? ts->cache : ended_cache.emplace();
    uint64_t total = 0;
    while (total < length) {
        const uint64_t at = pos + total;
        const uint64_t block = at / kWuaBlockSize;
        const uint64_t in_block = at % kWuaBlockSize;
        const bool cached = cache.archive == identity_ && cache.block == block;
        if (!cached && in_block == 0 && length - total >= kWuaBlockSize) {
            // Whole blocks wanted: straight into the caller's buffer, no copy, cache kept. A
            // failed read leaves the caller's bytes undefined past `total`, as a short read may.
            const uint64_t wanted = (length - total) / kWuaBlockSize;
            const uint64_t got = read_blocks_into(block, wanted, out + total);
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
        uint64_t n = length - total;
        if (n > kWuaBlockSize - in_block) n = kWuaBlockSize - in_block;
        std::memcpy(out + total, cache.data.data() + in_block, n);
        total += n;
    }
    return total;
}

}  // namespace tnrx::fs
