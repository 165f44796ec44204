// Reader of .wua archive files: open checks the footer and the whole index and keeps
// it in memory; subtree serves a folder of the archive as a Tree. Read-only after open,
// so trees and files of one archive may be used from any thread. Block reads go through
// a per-thread cache of one 64 KiB block and a per-thread zstd context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/host_file_io.h"
#include "fs/tree.h"

namespace tnrx::fs {

struct DecompressState;

inline constexpr uint64_t kWuaBlockSize = 65536;
inline constexpr uint64_t kWuaFooterSize = 144;
inline constexpr uint64_t kWuaOffsetRecordSize = 40;
inline constexpr uint64_t kWuaBlocksPerRecord = 16;
// Stored bytes read from the host in one go: few host reads per record, and a buffer small
// enough that its bytes are decompressed soon after they arrive.
inline constexpr uint64_t kWuaHostReadBytes = 256 * 1024;
inline constexpr uint32_t kWuaMagic = 0x169F52D6;
inline constexpr uint32_t kWuaVersion = 0x61BF3A01;
inline constexpr uint32_t kWuaNoName = 0x7FFFFFFF;
// open's error for a file that ends in no footer: another kind of file, or an archive cut
// short (the two look alike).
inline constexpr char kWuaNotAnArchive[] = "not a .wua archive file";

struct ArchiveNode {
    std::string_view name;  // view into the archive's name table; empty for no name (root)
    bool is_file = false;
    uint64_t offset = 0;       // file: place in the data stream
    uint64_t size = 0;         // file: length
    uint32_t first_child = 0;  // folder
    uint32_t child_count = 0;  // folder
    uint64_t name_hash = 0;    // of the ASCII-folded name, for lookups
    bool plain_name = false;   // is_plain_entry_name(name), found once at open
};

class WuaArchive : public std::enable_shared_from_this<WuaArchive> {
public:
    // Null on failure, with one of the reader's error texts in *error when given.
    static std::shared_ptr<WuaArchive> open(const std::filesystem::path& path, std::string* error = nullptr);

    // The folder at `path` as a tree ("" is the root); null for a file or a missing path.
    std::shared_ptr<Tree> subtree(std::string_view path);

    // The folder at node `index` as a tree; null for a file or an index out of range.
    std::shared_ptr<Tree> subtree_at(uint32_t index);

    // Node index of `path` below node `start` ('/'-separated, empty components skipped,
    // ASCII case folded, first match in stored order wins).
    std::optional<uint32_t> lookup(std::string_view path, uint32_t start) const;

    // True when `out` holds block `block`'s 65,536 bytes (a short zstd frame is padded
    // with zeros). Uses the calling thread's decompression state.
    bool read_block(uint64_t block, std::vector<uint8_t>& out) const;
    // The same into out[0, 65536), which must be writable for the whole block.
    bool read_block_into(uint64_t block, uint8_t* out) const;
    // Up to `count` consecutive blocks from `first` into out (count * 65536 bytes), stopping
    // at the end of first's offset record (at most 16 blocks); their stored bytes are read
    // in a few host reads. Returns the number of whole blocks written.
    uint64_t read_blocks_into(uint64_t first, uint64_t count, uint8_t* out) const;

    // Copies stream bytes [pos, pos + length) through the calling thread's block cache;
    // returns the count copied (short when a block cannot be read).
    uint64_t read_stream(uint64_t pos, void* dst, uint64_t length) const;

    const std::vector<ArchiveNode>& nodes() const { return nodes_; }
    uint64_t data_offset() const { return data_offset_; }
    uint64_t data_size() const { return data_size_; }
    // Process-wide unique identity; never reused, unlike the object's address.
    uint64_t identity() const { return identity_; }

    WuaArchive(const WuaArchive&) = delete;
    WuaArchive& operator=(const WuaArchive&) = delete;

private:
    struct Private {};

public:
    WuaArchive(Private, HostFd fd);

private:
    // Offset record `record`, null past the last one.
    const uint8_t* offset_record(uint64_t record) const;
    // Host range [at, at + n) of blocks [k, k + count) of offset record `record`; false when
    // the record is missing or the range does not lie wholly inside the file.
    bool host_range(uint64_t record, uint64_t k, uint64_t count, uint64_t& at, uint64_t& n) const;
    // Blocks [k, k + count) of offset record `record`, whose stored bytes come in one host
    // read, into out; the number of whole blocks written.
    uint64_t read_run(uint64_t record, uint64_t k, uint64_t count, uint8_t* out, DecompressState& d) const;

    HostFd handle_;
    uint64_t identity_;
    uint64_t file_size_ = 0;
    uint64_t data_offset_ = 0;
    uint64_t data_size_ = 0;
    std::vector<uint8_t> offset_records_;
    std::string names_;  // the name table, read once; nodes' names are views into it
    std::vector<ArchiveNode> nodes_;
    // Node indices ordered by (name_hash, index): a lookup finds a folder's first child of
    // a name without comparing the others, however many share a long name.
    std::vector<uint32_t> by_name_;
};

}  // namespace tnrx::fs
