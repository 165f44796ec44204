// The host-folder tree: a folder of the host file system served as a Tree.
#include <exception>
#include <system_error>

#include "fs/host_case.h"
#include "fs/host_file_io.h"
#include "fs/tree.h"

namespace tnrx::fs {

namespace {

namespace stdfs = std::filesystem;

// Marks a size the host would not give, so that it is not mistaken for an empty file.
constexpr uint64_t kUnknownSize = ~uint64_t{0};

// Reads through a descriptor it owns, so renaming or removing the path after opening does not
// disturb it.
class HostFile final : public FileReader {
public:
    HostFile(HostFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    uint64_t size() const override { return size_; }
    uint64_t read(uint64_t offset, void* dst, uint64_t length) override {
        return pread_upto(fd_.get(), size_, offset, dst, length);
    }

private:
    HostFd fd_;
    uint64_t size_;  // fixed at open: no read begins at or beyond it
};

// Turns each tree path into a host path and asks the file system anew on each call. The root is
// its only member and never changes.
class HostTree final : public Tree {
public:
    explicit HostTree(stdfs::path root) : root_(std::move(root)) {}

    std::optional<TreeStat> stat(std::string_view path) const override {
        auto full = full_path(path);
        if (!full) return std::nullopt;
        std::error_code ec;
        // status follows symbolic links: a link to a folder is reported as a folder, a dangling
        // one as absent.
        stdfs::file_status st = stdfs::status(*full, ec);
        if (ec || !stdfs::exists(st)) return std::nullopt;
        if (stdfs::is_directory(st)) return TreeStat{true, 0};
        std::uintmax_t size = stdfs::file_size(*full, ec);
        // The entry is known to exist here, so a failed size query gives the unknown size instead
        // of "not found".
        return TreeStat{false, ec ? kUnknownSize : static_cast<uint64_t>(size)};
    }

    std::vector<TreeEntry> list(std::string_view path) const override {
        std::vector<TreeEntry> out;
        auto full = full_path(path);
        if (!full) return out;
        std::error_code ec;
        // A missing or unreadable folder gives an empty list, and an error midway ends the list
        // with the entries read so far.
        stdfs::directory_iterator it(*full, ec);
        for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
            TreeEntry e = TreeEntry::named(it->path().filename().string());
            // Kept apart from `ec`, which the loop tests: one entry that cannot be queried must
            // not end the listing.
            std::error_code sec;
            e.is_dir = it->is_directory(sec);
            if (!e.is_dir) {
                std::uintmax_t size = it->file_size(sec);
                e.size = sec ? kUnknownSize : static_cast<uint64_t>(size);
            }
            out.push_back(std::move(e));
        }
        return out;
    }

    std::unique_ptr<FileReader> open(std::string_view path) const override {
        auto full = full_path(path);
        if (!full) return nullptr;
        HostFd fd = HostFd::open_read(*full);
        if (!fd.valid()) return nullptr;
        auto size = fd.file_size();
        // open_read accepts folders, so the missing size is what turns them away here.
        if (!size) return nullptr;
        return std::make_unique<HostFile>(std::move(fd), *size);
    }

    // The pointer refers to a member and is valid only as long as the tree.
    const stdfs::path* host_root() const override { return &root_; }

private:
    std::optional<stdfs::path> full_path(std::string_view rel) const {
        if (rel.empty()) return root_;
        return resolve_host_case(root_, rel);
    }

    const stdfs::path root_;
};

}  // namespace

std::shared_ptr<Tree> make_host_tree(stdfs::path root) { return std::make_shared<HostTree>(std::move(root)); }

stdfs::path utf8_path(std::string_view utf8) { return stdfs::path(std::string(utf8)); }

std::optional<std::vector<uint8_t>> read_all(const Tree& tree, std::string_view path, uint64_t max_size) {
    std::unique_ptr<FileReader> reader = tree.open(path);
    if (!reader) return std::nullopt;
    uint64_t size = reader->size();
    // Compared before allocating, so an oversized claim costs no memory; a size equal to
    // `max_size` still passes.
    if (size > max_size) return std::nullopt;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::exception&) {  // a size no memory can hold reads as unreadable
        return std::nullopt;
    }
    // A file that shrank after it was opened gives a short count; the whole result is then
    // refused, since the rest of the buffer would be zeros that were never in the file.
    if (reader->read(0, bytes.data(), size) != size) return std::nullopt;
    return bytes;
}

}  // namespace tnrx::fs
