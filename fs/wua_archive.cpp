// Opening a .wua archive: footer, section bounds and the whole index are checked here,
// so that nothing read later can point outside the archive's tables.
#include "fs/wua_archive.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <random>
#include <system_error>

#include "fs/big_endian.h"
#include "fs/host_case.h"

namespace tnrx::fs {

namespace {

constexpr uint64_t kRecordSpan = kWuaBlockSize * kWuaBlocksPerRecord;  // 1 MiB

// offset + size <= limit, without wrapping.
bool within(uint64_t offset, uint64_t size, uint64_t limit) {
    // Size is tested first, so limit - size cannot go below zero. With offset 10 and size 2^64 - 1
    // a plain sum would wrap to 9 and pass.
    return size <= limit && offset <= limit - size;
}

std::shared_ptr<WuaArchive> fail(std::string* error, const char* text) {
    if (error) *error = text;
    return nullptr;
}

// Atomic, so archives opened on different threads get different numbers.
std::atomic<uint64_t> g_next_identity{1};

// Polynomial hashes modulo 2^61 - 1 of ASCII-folded names. The base is drawn once per
// process, so a crafted archive cannot aim for collisions; a collision only costs a
// comparison, never a wrong match.
constexpr uint64_t kHashModulus = (uint64_t{1} << 61) - 1;

// Since 2^61 is 1 modulo 2^61 - 1, the bits above the low 61 are simply added to them. Both
// factors must be below the modulus; the sum is then under twice the modulus and one subtraction
// is enough.
uint64_t mul_mod(uint64_t a, uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    const uint64_t r = static_cast<uint64_t>(p & kHashModulus) + static_cast<uint64_t>(p >> 61);
    return r >= kHashModulus ? r - kHashModulus : r;
}

uint64_t hash_base() {
    static const uint64_t base = [] {
        std::random_device device;
        const uint64_t r = (uint64_t{device()} << 32) | device();
        // At least 256, which is the largest value a single character adds in hash_step.
        return 256 + r % (kHashModulus - 512);
    }();
    return base;
}

// Bytes outside A to Z, UTF-8 sequences included, pass unchanged.
unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

uint64_t hash_step(uint64_t h, char c) {
    // The + 1 gives a zero byte a value of its own; without it, leading NULs would not change the
    // hash.
    const uint64_t r = mul_mod(h, hash_base()) + fold(c) + 1;
    return r >= kHashModulus ? r - kHashModulus : r;
}

// Must agree with what index_names computes, as lookup compares the two. With base B, "ab" gives
// 98 * B + 99.
uint64_t folded_hash(std::string_view name) {
    uint64_t h = 0;
    for (char c : name) h = hash_step(h, c);
    return h;
}

// Squares b for each bit of e and multiplies in the powers whose bit is set: for e = 5, b and b^4.
uint64_t pow_mod(uint64_t b, uint64_t e) {
    uint64_t r = 1;
    for (; e; e >>= 1, b = mul_mod(b, b))
        if (e & 1) r = mul_mod(r, b);
    return r;
}

bool path_separator_or_nul(char c) { return c == '/' || c == '\\' || c == '\0'; }

// Every node's folded-name hash and plainness from one sweep over the name table, taking
// prefix values where each name starts and ends: names may overlap or be shared by any
// number of nodes, and reading each of them would cost their total length.
void index_names(std::string_view names, std::vector<ArchiveNode>& nodes) {
    // Where a node's name starts or ends, as an offset into the name table.
    struct Mark {
        uint64_t at;
        uint32_t node;
        bool end;
    };
    std::vector<Mark> marks;
    marks.reserve(2 * nodes.size());
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const std::string_view n = nodes[i].name;
        // A node without a name has no pointer into the table; it counts as an empty name at
        // offset 0.
        const uint64_t start = n.data() ? static_cast<uint64_t>(n.data() - names.data()) : 0;
        marks.push_back({start, i, false});
        marks.push_back({start + n.size(), i, true});
    }
    // At the same offset, starts sort before ends. An empty name needs this, because its end mark
    // uses the values its start mark saved.
    std::sort(marks.begin(), marks.end(),
              [](const Mark& a, const Mark& b) { return a.at != b.at ? a.at < b.at : a.end < b.end; });
    std::vector<uint32_t> bad_before(nodes.size());
    uint64_t hash = 0;
    uint32_t bad = 0;
    uint64_t at = 0;
    for (const Mark& m : marks) {
        // Marks are sorted, so `at` moves forward and each table byte is hashed at most once.
        for (; at < m.at; ++at) {
            hash = hash_step(hash, names[at]);
            bad += path_separator_or_nul(names[at]);
        }
        ArchiveNode& node = nodes[m.node];
        if (!m.end) {
            // Holds the prefix hash up to the name's start until the end mark turns it into the
            // name's own hash.
            node.name_hash = hash;
            bad_before[m.node] = bad;
            continue;
        }
        // Removes the part before the name. For "ab" in the table "xab", the prefix at the end is
        // 121 * B^2 + 98 * B + 99 and lead is 121 * B^2, which leaves folded_hash("ab").
        const uint64_t lead = mul_mod(node.name_hash, pow_mod(hash_base(), node.name.size()));
        node.name_hash = hash >= lead ? hash - lead : hash + kHashModulus - lead;
        const std::string_view n = node.name;
        // An unchanged count between start and end means that the name holds no separator or NUL.
        node.plain_name = !n.empty() && n != "." && n != ".." && bad == bad_before[m.node];
    }
}

// Shares ownership of the archive, so an open file stays usable after the trees are gone.
class ArchiveFile final : public FileReader {
public:
    ArchiveFile(std::shared_ptr<const WuaArchive> archive, uint64_t offset, uint64_t size)
        : archive_(std::move(archive)), offset_(offset), size_(size) {}
    uint64_t size() const override { return size_; }
    uint64_t read(uint64_t offset, void* dst, uint64_t length) override {
        // Keeps size_ - offset below from wrapping. Comparing the remainder with length also
        // avoids adding offset and length, which could overflow.
        if (offset >= size_) return 0;
        uint64_t n = size_ - offset < length ? size_ - offset : length;
        return archive_->read_stream(offset_ + offset, dst, n);
    }

private:
    std::shared_ptr<const WuaArchive> archive_;
    uint64_t offset_;
    uint64_t size_;
};

// A view of the archive that starts at one folder node. Paths resolve from root_, and several
// trees can share one archive.
class ArchiveTree final : public Tree {
public:
    ArchiveTree(std::shared_ptr<WuaArchive> archive, uint32_t root)
        : archive_(std::move(archive)), root_(root) {}

    std::optional<TreeStat> stat(std::string_view path) const override {
        auto index = archive_->lookup(path, root_);
        if (!index) return std::nullopt;
        const ArchiveNode& n = archive_->nodes()[*index];
        return n.is_file ? TreeStat{false, n.size} : TreeStat{true, 0};
    }

    std::vector<TreeEntry> list(std::string_view path) const override {
        std::vector<TreeEntry> out;
        auto index = archive_->lookup(path, root_);
        if (!index) return out;
        const auto& nodes = archive_->nodes();
        const ArchiveNode& dir = nodes[*index];
        if (dir.is_file) return out;
        out.reserve(dir.child_count);
        // Counted in 64 bits so that the sum cannot wrap; open has checked that the range lies
        // within the node table.
        for (uint64_t i = dir.first_child; i < uint64_t{dir.first_child} + dir.child_count; ++i) {
            const ArchiveNode& c = nodes[i];
            // A name that no path component can address would only mislead whoever joins it
            // to a path; leave it out.
            if (!c.plain_name) continue;
            // The name points into the archive's name table, so the entry carries the archive
            // pointer as its owner.
            out.push_back(TreeEntry{c.name, !c.is_file, c.is_file ? c.size : 0, 0, archive_});
        }
        return out;
    }

    std::unique_ptr<FileReader> open(std::string_view path) const override {
        auto index = archive_->lookup(path, root_);
        if (!index) return nullptr;
        const ArchiveNode& n = archive_->nodes()[*index];
        if (!n.is_file) return nullptr;
        return std::make_unique<ArchiveFile>(archive_, n.offset, n.size);
    }

    const std::filesystem::path* host_root() const override { return nullptr; }

private:
    std::shared_ptr<WuaArchive> archive_;
    uint32_t root_;
};

}  // namespace

WuaArchive::WuaArchive(Private, HostFd fd)
    : handle_(std::move(fd)), identity_(g_next_identity.fetch_add(1)) {}

std::shared_ptr<WuaArchive> WuaArchive::open(const std::filesystem::path& path, std::string* error) {
    HostFd fd = HostFd::open_read(path);
    // A folder opens for reading on this platform, but it is no file to read.
    std::error_code ec;
    if (!fd.valid() || std::filesystem::is_directory(path, ec)) {
        return fail(error, "cannot open the file");
    }
    auto archive = std::make_shared<WuaArchive>(Private{}, std::move(fd));
    WuaArchive& a = *archive;
    const int h = a.handle_.get();

    // An unknown size becomes 0 and is refused by the next check.
    a.file_size_ = a.handle_.file_size().value_or(0);
    uint8_t footer[kWuaFooterSize];
    if (a.file_size_ < kWuaFooterSize ||
        !pread_exact(h, a.file_size_ - kWuaFooterSize, footer, kWuaFooterSize)) {
        return fail(error, "file too small");
    }
    // An archive cut short has lost its footer like any other file: a file that begins
    // with a zstd frame may as well be a compressed tarball, so the reader does not tell
    // them apart (the front end may, by the file's name).
    if (be32(footer + 140) != kWuaMagic) return fail(error, kWuaNotAnArchive);
    if (be32(footer + 136) != kWuaVersion) return fail(error, "unsupported .wua version");
    if (be64(footer + 128) != a.file_size_) {
        return fail(error, "truncated .wua (size in the footer differs)");
    }
    // Each section is an offset and a size, 16 bytes per pair. Checking them first bounds the
    // allocations below by the file's size.
    for (int s = 0; s < 6; ++s) {
        if (!within(be64(footer + 16 * s), be64(footer + 16 * s + 8), a.file_size_)) {
            return fail(error, "section out of range");
        }
    }

    a.data_offset_ = be64(footer + 0);
    a.data_size_ = be64(footer + 8);
    std::string& names = a.names_;
    std::vector<uint8_t> tree;
    try {
        // Sections 1, 2 and 3 are offset records, names and tree, loaded whole. Section 0, the
        // data, is only noted by place.
        auto read_section = [&](int s, auto& out) {
            out.resize(be64(footer + 16 * s + 8));
            return pread_exact(h, be64(footer + 16 * s), out.data(), out.size());
        };
        // Names go straight into the archive's own string. Node names become views into it, so it
        // must not change after the loop below.
        if (!read_section(1, a.offset_records_) || !read_section(2, names) || !read_section(3, tree)) {
            return fail(error, "cannot read the archive index");
        }
    } catch (const std::exception&) {  // an index larger than memory
        return fail(error, "cannot read the archive index");
    }

    // Entries are 16 bytes. Refusing an empty tree also guarantees that the root, node 0, exists.
    if (tree.empty() || tree.size() % 16 != 0) return fail(error, "bad file tree");
    const uint64_t count = tree.size() / 16;
    // Bytes of uncompressed stream that the whole offset records can describe: two records give 2
    // MiB. A file entry reaching past this would have no block to read from.
    const uint64_t stream_capacity = (a.offset_records_.size() / kWuaOffsetRecordSize) * kRecordSpan;
    try {
        a.nodes_.resize(count);
    } catch (const std::exception&) {
        return fail(error, "cannot read the archive index");
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = tree.data() + 16 * i;
        ArchiveNode& n = a.nodes_[i];
        const uint32_t w0 = be32(e);
        n.is_file = (w0 & 0x80000000u) != 0;
        const uint32_t name_offset = w0 & 0x7FFFFFFFu;
        if (name_offset != kWuaNoName) {
            if (name_offset >= names.size()) return fail(error, "bad name offset");
            uint64_t start = uint64_t{name_offset} + 1;
            uint64_t length = uint8_t(names[name_offset]);
            // A set top bit means a second length byte: 0xAC, 0x02 gives 44 + 2 * 128 = 300. That
            // byte may lie past the table's end, hence the check before it is read.
            if (length & 0x80) {
                if (start >= names.size()) return fail(error, "bad name");
                length = (length & 0x7F) | (uint64_t{uint8_t(names[start])} << 7);
                ++start;
            }
            if (!within(start, length, names.size())) return fail(error, "bad name");
            n.name = std::string_view(names).substr(start, length);
        }
        if (n.is_file) {
            // The low 32 bits come first; the high 16 of the offset are at byte 14 and those of
            // the size at byte 12.
            n.offset = be32(e + 4) | (uint64_t{be16(e + 14)} << 32);
            n.size = be32(e + 8) | (uint64_t{be16(e + 12)} << 32);
            if (!within(n.offset, n.size, stream_capacity)) {
                return fail(error, "file outside the data stream");
            }
        } else {
            n.first_child = be32(e + 4);
            n.child_count = be32(e + 8);
            // Lets list and lookup use child indexes without checking them again.
            if (!within(n.first_child, n.child_count, count)) return fail(error, "bad directory");
        }
    }
    if (a.nodes_[0].is_file) return fail(error, "root is not a directory");
    // Needs all names set, and must run before the sort below, which orders by the hashes it fills
    // in.
    index_names(names, a.nodes_);
    a.by_name_.resize(count);
    for (uint32_t i = 0; i < count; ++i) a.by_name_[i] = i;
    const auto& nodes = a.nodes_;
    // Order by hash, then by node index, so that lookup can search for both at once.
    std::sort(a.by_name_.begin(), a.by_name_.end(), [&](uint32_t x, uint32_t y) {
        return nodes[x].name_hash != nodes[y].name_hash ? nodes[x].name_hash < nodes[y].name_hash : x < y;
    });
    return archive;
}

// Resolves a path from `start`, ignoring ASCII case. Empty components are skipped, so "" gives
// `start` itself and "/a//b/" equals "a/b". Each turn uses up part of the path, so its length
// bounds the walk.
std::optional<uint32_t> WuaArchive::lookup(std::string_view path, uint32_t start) const {
    if (start >= nodes_.size()) return std::nullopt;
    uint32_t current = start;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        const ArchiveNode& dir = nodes_[current];
        if (dir.is_file) return std::nullopt;
        const uint64_t hash = folded_hash(component);
        const uint64_t end_child = uint64_t{dir.first_child} + dir.child_count;
        // Finds the first node with this hash whose index is not below first_child. With children
        // 10 to 14 and the hash at nodes 3, 12 and 40, the search lands on 12 and the loop stops
        // at 40.
        auto it = std::lower_bound(
            by_name_.begin(), by_name_.end(), dir.first_child, [&](uint32_t node, uint32_t first) {
                return nodes_[node].name_hash != hash ? nodes_[node].name_hash < hash : node < first;
            });
        bool found = false;
        for (; it != by_name_.end() && nodes_[*it].name_hash == hash && *it < end_child; ++it) {
            // If several children differ only in case, the one with the lowest index is taken.
            if (ascii_iequal(nodes_[*it].name, component)) {
                current = *it;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return current;
}

std::shared_ptr<Tree> WuaArchive::subtree(std::string_view path) {
    auto index = lookup(path, 0);
    return index ? subtree_at(*index) : nullptr;
}

std::shared_ptr<Tree> WuaArchive::subtree_at(uint32_t index) {
    if (index >= nodes_.size() || nodes_[index].is_file) return nullptr;
    // The tree shares ownership of the archive, which therefore has to be held by a shared_ptr, as
    // open returns it.
    return std::make_shared<ArchiveTree>(shared_from_this(), index);
}

}  // namespace tnrx::fs
