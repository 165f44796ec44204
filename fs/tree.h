// Read-only file trees: what lies at a path, what a folder holds, and open files that
// copy bytes from a given offset. Paths are UTF-8, relative to the tree's root, '/'
// separated, no leading '/'; "" is the root. Failures are empty results, never errors.
// Trees and readers take no locks and may be used from any number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::fs {

struct TreeStat {
    bool is_dir = false;
    uint64_t size = 0;  // 0 for a folder
};

// A listed name: a view that also converts to a std::string where a caller keeps a copy.
struct EntryName : std::string_view {
    using std::string_view::string_view;
    EntryName(std::string_view view = {}) : std::string_view(view) {}
    operator std::string() const { return std::string(data(), size()); }
};

// The name is a view into storage that `keep` holds (an archive's name table, or the
// entry's own copy for a host folder), so a listing copies no archived name.
struct TreeEntry {
    EntryName name;  // the entry's own name, no path
    bool is_dir = false;
    uint64_t size = 0;                 // 0 for a folder
    uint64_t layer = 0;                // set by OverlayFs::list to the supplying layer's index
    std::shared_ptr<const void> keep;  // owns name's bytes

    // An entry holding a copy of `text` as its name (for entries built from host names).
    static TreeEntry named(std::string_view text) {
        auto owned = std::make_shared<const std::string>(text);
        TreeEntry e;
        e.name = EntryName(std::string_view(*owned));
        e.keep = std::move(owned);
        return e;
    }
};

// An open read-only file. It keeps no position: every read names its offset.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual uint64_t size() const = 0;
    // Copies up to `length` bytes from `offset`; returns the count (0 at or past the end).
    virtual uint64_t read(uint64_t offset, void* dst, uint64_t length) = 0;
};

class Tree {
public:
    virtual ~Tree() = default;
    virtual std::optional<TreeStat> stat(std::string_view path) const = 0;
    // Entries of the folder at `path`; empty when it is no folder or missing.
    virtual std::vector<TreeEntry> list(std::string_view path) const = 0;
    // Null for a folder or a missing path.
    virtual std::unique_ptr<FileReader> open(std::string_view path) const = 0;
    // The host folder behind the tree, or null (archive trees, sub-folder views).
    virtual const std::filesystem::path* host_root() const = 0;
};

// A tree over a host folder; the folder is not looked at until it is used. Names are
// matched exactly first, then ASCII case-insensitively (host file systems are
// case-sensitive, dumps are not).
std::shared_ptr<Tree> make_host_tree(std::filesystem::path root);

// A host path from UTF-8 text. Paths are byte strings on this platform, so the bytes
// pass through unchanged.
std::filesystem::path utf8_path(std::string_view utf8);

// The whole content of one file; empty when it cannot be opened, is larger than
// `max_size` (checked before anything is allocated) or is read short.
std::optional<std::vector<uint8_t>> read_all(const Tree& tree, std::string_view path,
                                             uint64_t max_size = UINT64_MAX);

}  // namespace tnrx::fs
