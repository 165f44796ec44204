#include "platform/rewrite_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tnrx::platform {
namespace {

constexpr std::string_view kInfix = ".saving-";
constexpr size_t kTag = 6;  // as many as mkstemp's XXXXXX

std::string hidden_stem(const std::filesystem::path& file) {
    return "." + file.filename().string() + std::string(kInfix);
}

// The process id in base 36, six digits: every Linux id fits (at most 2^22).
std::string process_tag() {
    unsigned long id = static_cast<unsigned long>(::getpid());
    std::string tag(kTag, '0');
    for (size_t i = kTag; i-- > 0 && id != 0; id /= 36) tag[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[id % 36];
    return tag;
}

}  // namespace

std::filesystem::path rewrite_temporary(const std::filesystem::path& file) {
    return file.parent_path() / (hidden_stem(file) + process_tag());
}

std::string rewrite_temporary_template(const std::filesystem::path& file) {
    return (file.parent_path() / (hidden_stem(file) + std::string(kTag, 'X'))).string();
}

bool is_rewrite_temporary(std::string_view name) {
    const size_t tail = kInfix.size() + kTag;
    // "." + at least one character of the file's name + ".saving-XXXXXX"
    return name.size() > 1 + tail && name[0] == '.' && name.substr(name.size() - tail, kInfix.size()) == kInfix;
}

FolderWriteLock::FolderWriteLock(const std::filesystem::path& folder, int operation) {
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int rc;
    do rc = ::flock(fd_, operation);
    while (rc != 0 && errno == EINTR);
    locked_ = rc == 0;
}

FolderWriteLock::~FolderWriteLock() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderWriteLock::sync() const {
    if (fd_ >= 0) ::fsync(fd_);
}

int remove_rewrite_temporaries(const std::filesystem::path& folder, bool subfolders,
                               const std::function<void(const std::filesystem::path&)>& changed) {
    std::error_code ec;
    std::vector<std::filesystem::path> folders{folder};
    if (subfolders) {
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
        }
    }
    int removed = 0;
    for (const std::filesystem::path& dir : folders) {
        const FolderWriteLock cleaning(dir, LOCK_EX | LOCK_NB);
        if (!cleaning.locked()) continue;
        const int before = removed;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (!is_rewrite_temporary(entry.path().filename().string()) || !entry.is_regular_file(ec)) continue;
            if (std::filesystem::remove(entry.path(), ec)) ++removed;
        }
        if (removed != before && changed) changed(dir);
    }
    return removed;
}

}  // namespace tnrx::platform
