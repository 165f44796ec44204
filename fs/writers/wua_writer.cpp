/*
 * Collects archive entries as a tree of nodes in memory and turns that tree into .wua bytes. The
 * add calls check path components and change the node tree; host files are noted by path and not
 * opened until the archive is emitted. write and build both run emit_archive and differ in where
 * its bytes go. It numbers the nodes breadth first, feeds file contents through BlockWriter, then
 * puts offset records, names, file tree and footer behind the data. That order matters, because
 * the later sections hold offsets and sizes known once the earlier ones are complete.
 */
#include "fs/writers/wua_writer.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <system_error>
#include <zstd.h>

#include "platform/stream_file.h"

namespace tnrx::fs {

namespace {

namespace stdfs = std::filesystem;

constexpr uint64_t kBlock = 65536;
constexpr uint64_t kBlocksPerRecord = 16;
// Twelve 8-byte section fields, 32 hash bytes, the 8-byte total size and two 4-byte words: 96 + 32
// + 8 + 8 = 144.
constexpr std::size_t kFooterSize = 144;
constexpr uint32_t kMagic = 0x169F52D6;
constexpr uint32_t kVersion = 0x61BF3A01;
// The largest length that the two-byte prefix in the name table can hold: 7 bits in the first
// byte, 8 in the second.
constexpr std::size_t kMaxName = 32767;
// Offsets and sizes in a tree entry have 32 low and 16 high bits.
constexpr uint64_t kMax48 = (uint64_t{1} << 48) - 1;

// Returns false so that a caller can set the text and leave in one statement; a null `error` drops
// the text.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Appends the low `bytes` bytes of v, highest first: 0x1234 with 2 bytes gives 0x12, 0x34. Higher
// bits are dropped, so callers check the range beforehand.
void put_be(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Where the archive's bytes go (a host file or memory).
class Sink {
public:
    explicit Sink(const std::function<bool(const void*, std::size_t)>& put) : put_(put) {}
    bool put(const void* data, std::size_t n) { return put_(data, n); }
    bool put(const std::vector<uint8_t>& v) { return put_(v.data(), v.size()); }

private:
    // A reference, so the function given to the constructor must outlive the sink.
    const std::function<bool(const void*, std::size_t)>& put_;
};

bool check_name(std::string_view name, std::string* error) {
    if (name.empty() || name == "." || name == "..") {
        return fail(error, "bad archive path component \"" + std::string(name) + "\"");
    }
    if (name.find('\0') != std::string_view::npos) return fail(error, "NUL in an archive name");
    if (name.size() > kMaxName) return fail(error, "archive name longer than 32767 bytes");
    return true;
}

// Keeps empty parts, so that check_name can refuse them: "a//b" gives "a", "", "b", and "a/" gives
// "a", "". The <= in the loop is what yields the empty part after a trailing slash.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

}  // namespace

// One file or folder. A parent owns its children, and their order in the vector becomes the order
// of entries in the archive. The root's name stays empty.
struct WuaWriter::Node {
    std::string name;
    bool is_file = false;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<uint8_t> bytes;  // file content, unless `host` is set
    stdfs::path host;

    // Compares bytes exactly, so "A" and "a" can be two children of one folder.
    Node* child(std::string_view n) const {
        for (const auto& c : children) {
            if (c->name == n) return c.get();
        }
        return nullptr;
    }
};

WuaWriter::WuaWriter(WuaWriteOptions options) : options_(options), root_(std::make_unique<Node>()) {}
WuaWriter::~WuaWriter() = default;
WuaWriter::WuaWriter(WuaWriter&&) noexcept = default;
WuaWriter& WuaWriter::operator=(WuaWriter&&) noexcept = default;

// Walks down from the root and makes each missing folder on the way. Null means a bad component or
// a file in the way; folders made before that point stay in the tree.
WuaWriter::Node* WuaWriter::find_or_make_folder(std::string_view path, std::string* error) {
    Node* at = root_.get();
    if (path.empty()) return at;
    for (std::string_view part : split(path)) {
        if (!check_name(part, error)) return nullptr;
        Node* next = at->child(part);
        if (next && next->is_file) {
            fail(error, "\"" + std::string(path) + "\" continues below a file");
            return nullptr;
        }
        if (!next) {
            auto made = std::make_unique<Node>();
            made->name = std::string(part);
            // Taken before the move, which leaves `made` null. The node keeps its address when the
            // vector grows, because the vector holds pointers.
            next = made.get();
            at->children.push_back(std::move(made));
        }
        at = next;
    }
    return at;
}

// Shared end of the file-adding calls: `file` arrives with its content source set and gets its
// name and kind here. The last component is checked before any parent is made, so a bad file name
// leaves no new folders.
bool WuaWriter::add_source(std::string_view path, std::unique_ptr<Node> file, std::string* error) {
    size_t slash = path.rfind('/');
    std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!check_name(name, error)) return false;
    // A path such as "/a" has an empty parent, which find_or_make_folder would take for the root.
    // check_name refuses the empty name and sets the error.
    if (slash != std::string_view::npos && parent.empty()) return check_name(parent, error);
    Node* folder = find_or_make_folder(parent, error);
    if (!folder) return false;
    file->name = std::string(name);
    file->is_file = true;
    for (auto& c : folder->children) {
        if (c->name == name) {
            if (!c->is_file) return fail(error, "\"" + std::string(path) + "\" is a folder");
            // Replaced in its slot, so the new file keeps the old one's place in the order.
            c = std::move(file);
            return true;
        }
    }
    folder->children.push_back(std::move(file));
    return true;
}

bool WuaWriter::add_file(std::string_view path, std::vector<uint8_t> bytes, std::string* error) {
    auto node = std::make_unique<Node>();
    node->bytes = std::move(bytes);
    return add_source(path, std::move(node), error);
}

bool WuaWriter::add_text(std::string_view path, std::string_view text, std::string* error) {
    return add_file(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool WuaWriter::add_host_file(std::string_view path, stdfs::path host, std::string* error) {
    auto node = std::make_unique<Node>();
    // The host path is not examined here; a missing file shows up as an error when the archive is
    // emitted.
    node->host = std::move(host);
    return add_source(path, std::move(node), error);
}

bool WuaWriter::add_folder(std::string_view path, std::string* error) {
    // Refused here because find_or_make_folder would accept "" as the root.
    if (path.empty()) return fail(error, "empty archive path");
    return find_or_make_folder(path, error) != nullptr;
}

bool WuaWriter::add_host_folder(std::string_view path, const stdfs::path& host, std::string* error) {
    std::error_code ec;
    // Checked before the archive folder is made, so a wrong host path changes nothing in the tree.
    if (!stdfs::is_directory(host, ec)) return fail(error, host.string() + " is not a folder");
    Node* folder = find_or_make_folder(path, error);
    if (!folder) return false;
    std::vector<stdfs::path> chain;
    return add_host_folder_at(folder, host, chain, error);
}

// Merges one host folder into `folder` and calls itself for subfolders. `chain` holds the
// canonical paths of the host folders above this one, outermost first.
bool WuaWriter::add_host_folder_at(Node* folder, const stdfs::path& host, std::vector<stdfs::path>& chain,
                                   std::string* error) {
    std::error_code ec;
    stdfs::path canonical = stdfs::canonical(host, ec);
    if (ec) return fail(error, "cannot read " + host.string() + ": " + ec.message());
    // Links are resolved in the canonical path, so a loop shows as a folder already in the chain.
    // Two sibling links to the same folder are fine, since the first is popped before the second
    // is entered.
    if (std::find(chain.begin(), chain.end(), canonical) != chain.end()) {
        return fail(error, host.string() + " links back to a folder above it");
    }
    std::vector<stdfs::path> entries;
    for (stdfs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    // A failed open or increment ends the loop above with ec set, so a partly read folder is
    // reported rather than packed short.
    if (ec) return fail(error, "cannot list " + host.string() + ": " + ec.message());
    // Directory iteration has no fixed order; sorting makes the entry order independent of the
    // host file system.
    std::sort(entries.begin(), entries.end(),
              [](const stdfs::path& a, const stdfs::path& b) { return a.filename() < b.filename(); });
    chain.push_back(canonical);
    for (const auto& entry : entries) {
        std::string name = entry.filename().string();
        if (!check_name(name, error)) return false;
        // Follows links. Whatever is not a folder becomes a file node, a dangling link too, and
        // emit_archive then fails when it cannot open it.
        if (stdfs::is_directory(entry, ec)) {
            // The name may exist from an earlier add call: folders are merged, files replaced in
            // place, and a clash of file and folder is an error.
            Node* sub = folder->child(name);
            if (sub && sub->is_file) return fail(error, entry.string() + " replaces a file");
            if (!sub) {
                auto made = std::make_unique<Node>();
                made->name = name;
                sub = made.get();
                folder->children.push_back(std::move(made));
            }
            if (!add_host_folder_at(sub, entry, chain, error)) return false;
        } else {
            auto file = std::make_unique<Node>();
            file->name = name;
            file->is_file = true;
            file->host = entry;
            Node* old = folder->child(name);
            if (old && !old->is_file) return fail(error, entry.string() + " replaces a folder");
            if (old) {
                for (auto& c : folder->children) {
                    if (c.get() == old) c = std::move(file);
                }
            } else {
                folder->children.push_back(std::move(file));
            }
        }
    }
    // Left in the chain, this folder would count as an ancestor of its later siblings. Error
    // returns skip the pop, as the whole add then ends.
    chain.pop_back();
    return true;
}

namespace {

// Cuts the data stream into 64 KiB blocks, stores each and keeps the offset records.
class BlockWriter {
public:
    // frame_ has room for the worst case of one block, so compression does not run out of space. A
    // null context is reported by emit, since the constructor returns no error.
    BlockWriter(Sink& sink, const WuaWriteOptions& options)
        : sink_(sink), options_(options), cctx_(ZSTD_createCCtx()), frame_(ZSTD_compressBound(kBlock)) {
        block_.reserve(kBlock);
    }
    ~BlockWriter() { ZSTD_freeCCtx(cctx_); }

    // Position in the uncompressed stream, which is what file entries record; stored_size counts
    // the bytes put out.
    uint64_t position() const { return stream_size_; }

    // Blocks ignore file borders, so one block may hold the end of one file and the start of the
    // next. With 60000 bytes waiting and 10000 coming, 5536 fill and emit the block and 4464 wait
    // in the next.
    bool feed(const uint8_t* p, std::size_t n, std::string* error) {
        while (n > 0) {
            std::size_t take = std::min<std::size_t>(n, kBlock - block_.size());
            block_.insert(block_.end(), p, p + take);
            p += take;
            n -= take;
            stream_size_ += take;
            if (block_.size() == kBlock && !emit(error)) return false;
        }
        return true;
    }

    // Emits the last, partly filled block. Call it after the last feed and before reading records
    // or stored_size.
    bool finish(std::string* error) { return block_.empty() || emit(error); }

    uint64_t stored_size() const { return stored_; }
    const std::vector<uint8_t>& records() const { return records_; }

private:
    bool emit(std::string* error) {
        if (!cctx_) return fail(error, "cannot create a zstd context");
        // A code is the stored size less one, so 0xFFFF means a raw block of 65536 bytes. A frame
        // of 20000 bytes gets 19999; frames are below 65536 bytes, so their codes cannot reach
        // 0xFFFF.
        uint16_t code = 0xFFFF;
        bool stored = false;
        if (options_.blocks == WuaWriteOptions::Blocks::kAuto) {
            size_t n = ZSTD_compressCCtx(cctx_, frame_.data(), frame_.size(), block_.data(), block_.size(),
                                         options_.zstd_level);
            if (ZSTD_isError(n)) return fail(error, std::string("zstd: ") + ZSTD_getErrorName(n));
            // Compared with the full block size even for a short last block, since storing that
            // one raw would pad it to 65536 bytes.
            if (n < kBlock) {
                if (!sink_.put(frame_.data(), n)) return fail(error, "cannot write the archive");
                code = static_cast<uint16_t>(n - 1);
                stored_ += n;
                stored = true;
            }
        }
        if (!stored) {
            // The padding is not added to stream_size_, so it belongs to no file.
            block_.resize(kBlock, 0);  // raw blocks are always whole
            if (!sink_.put(block_)) return fail(error, "cannot write the archive");
            stored_ += kBlock;
        }
        // Each record covers 16 blocks in 40 bytes: the stored offset of its first block, then 16
        // two-byte codes. Later starts follow by adding sizes: after codes 19999 and 65535 the
        // third block begins 85536 bytes past the base. Unused codes stay zero.
        if (blocks_ % kBlocksPerRecord == 0) {
            put_be(records_, block_start_, 8);
            records_.resize(records_.size() + 32, 0);
        }
        // Counts back from the end of the newest record. Block 18 is number 2 in the second
        // record, so its code starts 4 bytes into the code area.
        std::size_t slot = records_.size() - 32 + 2 * (blocks_ % kBlocksPerRecord);
        records_[slot] = static_cast<uint8_t>(code >> 8);
        records_[slot + 1] = static_cast<uint8_t>(code);
        ++blocks_;
        // Moved on after the record is written, because a new record needs the start of the block
        // just stored.
        block_start_ = stored_;
        block_.clear();
        return true;
    }

    Sink& sink_;
    WuaWriteOptions options_;
    ZSTD_CCtx* cctx_;
    std::vector<uint8_t> frame_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> records_;
    uint64_t stream_size_ = 0;
    uint64_t stored_ = 0;
    uint64_t blocks_ = 0;
    uint64_t block_start_ = 0;  // stored offset where the next block begins
};

// Index data for the node at the same position in `order`. Files use offset and size, folders use
// first_child and child_count.
struct Indexed {
    const void* node;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t first_child = 0;
    uint32_t child_count = 0;
};

}  // namespace

// Runs emit_archive into the stream file. Its error text is used when the file itself has not
// failed; otherwise the text comes from close.
bool WuaWriter::write(const stdfs::path& out, std::string* error) const {
    // An archive is of use only whole: streamed to a temporary beside `out`, which takes its
    // place only once every byte and the close went through, so that a failure leaves the
    // old archive, or none, in its place.
    tnrx::platform::StreamFile file;
    if (const tnrx::platform::WriteError opened =
            file.open(out, false, tnrx::platform::StreamPlacing::whole_at_close))
        return fail(error, tnrx::platform::cannot_write_line(opened));
    std::string emit_error;
    const bool emitted =
        emit_archive([&](const void* data, std::size_t n) { return file.write(data, n); }, &emit_error);
    // Not a write that failed (a source file that cannot be read): the partial archive is
    // dropped, the old one stays.
    if (!emitted && !file.failed()) {
        file.discard();
        return fail(error, emit_error);
    }
    const tnrx::platform::WriteError closed = file.close();
    if (!closed) return true;
    // A failed write is told by its path and reason rather than as a generic line.
    return fail(error, tnrx::platform::cannot_write_line(closed));
}

// The memory target accepts all bytes, so a failure comes from a source file, a size limit or
// zstd. The partial bytes are then dropped.
std::optional<std::vector<uint8_t>> WuaWriter::build(std::string* error) const {
    std::vector<uint8_t> bytes;
    bool ok = emit_archive(
        [&](const void* data, std::size_t n) {
            const auto* p = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), p, p + n);
            return true;
        },
        error);
    if (!ok) return std::nullopt;
    return bytes;
}

// Leaves the node tree as it is, so one writer can emit repeatedly; host files are read anew each
// time.
bool WuaWriter::emit_archive(const Put& put, std::string* error) const {
    Sink sink(put);
    const Node& root = *root_;
    const WuaWriteOptions& options = options_;
    // Breadth first, so that every folder's children are consecutive entries.
    std::vector<const Node*> order{&root};
    std::vector<Indexed> index{Indexed{&root}};
    // `order` grows during the loop, hence the index instead of an iterator. For a root holding
    // folder a (with file x) and file b, the order is root, a, b, x: the root gets first_child 1
    // and count 2, a gets 3 and 1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Node* n = order[i];
        if (n->is_file) continue;
        if (order.size() + n->children.size() > 0x7FFFFFFF) return fail(error, "too many entries");
        // An empty folder gets the current end with count 0, which still passes the range check in
        // WuaArchive::open.
        index[i].first_child = static_cast<uint32_t>(order.size());
        index[i].child_count = static_cast<uint32_t>(n->children.size());
        for (const auto& c : n->children) {
            order.push_back(c.get());
            index.push_back(Indexed{c.get()});
        }
    }

    BlockWriter blocks(sink, options);
    std::vector<uint8_t> chunk;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Node* n = order[i];
        if (!n->is_file) continue;
        // Files lie back to back in the stream, so this one begins where the previous one ended.
        index[i].offset = blocks.position();
        if (n->host.empty()) {
            if (!blocks.feed(n->bytes.data(), n->bytes.size(), error)) return false;
        } else {
            std::ifstream in(n->host, std::ios::binary);
            if (!in) return fail(error, "cannot read " + n->host.string());
            chunk.resize(1 << 20);
            // The last read normally comes up short and sets the fail state, but gcount still
            // tells how many bytes arrived. They are fed before the loop ends.
            while (in) {
                in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
                if (!blocks.feed(chunk.data(), static_cast<std::size_t>(in.gcount()), error)) return false;
            }
            // End of file also sets failbit, so bad() is what tells a real read error apart.
            if (in.bad()) return fail(error, "cannot read " + n->host.string());
        }
        // Measured from the bytes fed, so the entry matches the stream even if the host file
        // changed size after it was added.
        index[i].size = blocks.position() - index[i].offset;
        if (index[i].offset > kMax48 || index[i].size > kMax48) {
            return fail(error, "data stream larger than 2^48 bytes");
        }
    }
    // Has to precede the use of records and stored_size below, or the last block would be absent
    // from both.
    if (!blocks.finish(error)) return false;

    std::vector<uint8_t> names;
    std::vector<uint8_t> tree;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Node* n = order[i];
        // All 31 name bits set mark an entry without a name, here the root. The size check below
        // keeps real name offsets under this value and clear of the file flag in the top bit.
        uint32_t w0 = 0x7FFFFFFF;
        if (i != 0) {
            if (names.size() >= 0x7FFFFFFF) return fail(error, "name table too large");
            w0 = static_cast<uint32_t>(names.size());
            const std::size_t len = n->name.size();
            // Lengths below 128 take one byte. Longer ones put the low 7 bits first with the top
            // bit set: 300 becomes 0xAC, 0x02.
            if (len < 0x80) {
                names.push_back(static_cast<uint8_t>(len));
            } else {
                names.push_back(static_cast<uint8_t>(0x80 | (len & 0x7F)));
                names.push_back(static_cast<uint8_t>(len >> 7));
            }
            names.insert(names.end(), n->name.begin(), n->name.end());
        }
        const Indexed& x = index[i];
        // Both kinds of entry take 16 bytes. The high halves of a file come in the opposite order
        // to the low ones, size before offset, and WuaArchive::open reads them that way.
        if (n->is_file) {
            put_be(tree, 0x80000000u | w0, 4);
            put_be(tree, x.offset & 0xFFFFFFFF, 4);
            put_be(tree, x.size & 0xFFFFFFFF, 4);
            put_be(tree, x.size >> 32, 2);
            put_be(tree, x.offset >> 32, 2);
        } else {
            put_be(tree, w0, 4);
            put_be(tree, x.first_child, 4);
            put_be(tree, x.child_count, 4);
            // Fills a folder entry up to 16 bytes.
            put_be(tree, 0, 4);
        }
    }

    const uint64_t data_size = blocks.stored_size();
    // The sections follow each other without gaps, so each start is the end of the section before;
    // meta_at is also where the footer begins.
    const uint64_t records_at = data_size;
    const uint64_t names_at = records_at + blocks.records().size();
    const uint64_t tree_at = names_at + names.size();
    const uint64_t meta_at = tree_at + tree.size();
    if (!sink.put(blocks.records()) || !sink.put(names) || !sink.put(tree)) {
        return fail(error, "cannot write the archive");
    }
    std::vector<uint8_t> footer;
    footer.reserve(kFooterSize);
    // Six pairs of offset and size: data, records, names, tree and two empty sections placed at
    // the footer's start.
    for (uint64_t v : {uint64_t{0}, data_size, records_at, uint64_t{blocks.records().size()}, names_at,
                       uint64_t{names.size()}, tree_at, uint64_t{tree.size()}, meta_at, uint64_t{0}, meta_at,
                       uint64_t{0}}) {
        put_be(footer, v, 8);
    }
    footer.resize(footer.size() + 32, 0);  // integrity hash: the reader does not check it
    // The size of the whole archive, footer included. WuaArchive::open compares it with the real
    // file size to detect truncation.
    put_be(footer, meta_at + kFooterSize, 8);
    put_be(footer, kVersion, 4);
    put_be(footer, kMagic, 4);
    if (!sink.put(footer)) return fail(error, "cannot write the archive");
    return true;
}

}  // namespace tnrx::fs
