/*
 * Names, creates and recognises the temporaries of whole-file rewrites, and sweeps away those left
 * behind. Both kinds of name are hidden_stem plus six characters, so one test recognises either.
 * Writers and sweep meet at FolderWriteLock: remove_leftovers_in tries for the exclusive lock
 * without waiting, which fails while a writer holds the shared one. The functions that sweep
 * differ in the name test they hand to it and in the folders they visit.
 */
#include "platform/rewrite_temporary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace tnrx::platform {
namespace {

constexpr std::string_view kInfix = ".saving-";
// The recognising functions count back from the end by this length, so both tag makers must fill
// exactly this many characters.
constexpr size_t kTag = 6;  // as many as mkstemp's XXXXXX

std::string hidden_stem(const std::filesystem::path& file) {
    return "." + file.filename().string() + std::string(kInfix);
}

// The process id in base 36, six digits: every Linux id fits (at most 2^22).
std::string process_tag() {
    unsigned long id = static_cast<unsigned long>(::getpid());
    std::string tag(kTag, '0');
    // Fills from the right and leaves zeros in front: id 1000 gives 28 (s), then 27 (r), so the
    // tag is 0000rs.
    for (size_t i = kTag; i-- > 0 && id != 0; id /= 36)
        tag[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[id % 36];
    return tag;
}

}  // namespace

std::filesystem::path rewrite_temporary(const std::filesystem::path& file) {
    return file.parent_path() / (hidden_stem(file) + process_tag());
}

std::string rewrite_temporary_template(const std::filesystem::path& file) {
    return (file.parent_path() / (hidden_stem(file) + std::string(kTag, 'X'))).string();
}

int create_rewrite_temporary(const std::filesystem::path& temp) {
    // O_EXCL after the removal: a name planted between the two makes the open fail instead
    // of being written through.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return -1;
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int create_unique_temporary(const std::filesystem::path& file, std::string* temp) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = rewrite_temporary_template(file);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kTag];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
        for (size_t i = 0; i < kTag; ++i) name[name.size() - kTag + i] = kLetters[random[i] % 62];
        // Not mkstemp: it makes the file 0600 whatever the umask says.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name already taken is worth another draw; other errors return at once, and temp
        // is set only on success.
        if (fd >= 0 || errno != EEXIST) {
            if (fd >= 0) *temp = name;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

int remove_temporaries_of(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    return remove_leftovers_in(folder, [&](std::string_view entry) {
        return is_rewrite_temporary(entry) && rewrite_temporary_target(entry) == name;
    });
}

bool is_rewrite_temporary(std::string_view name) {
    const size_t tail = kInfix.size() + kTag;
    // "." + at least one character of the file's name + ".saving-XXXXXX"
    return name.size() > 1 + tail && name[0] == '.' &&
           name.substr(name.size() - tail, kInfix.size()) == kInfix;
}

std::string_view rewrite_temporary_target(std::string_view name) {
    if (!is_rewrite_temporary(name)) return {};
    // The result points into name's own characters: .a.txt.saving-0000rs gives a.txt.
    return name.substr(1, name.size() - 1 - kInfix.size() - kTag);
}

std::string_view old_temporary_base(std::string_view name) {
    // In save.dat.tmp4321 the last non-digit is at index 11, so 16 - 12 leaves 4 digits. When all
    // are digits, npos + 1 wraps to 0 and the whole name counts.
    const size_t digits = name.size() - std::min(name.size(), name.find_last_not_of("0123456789") + 1);
    constexpr std::string_view kOld = ".tmp";
    // Process ids are at most 2^22: seven digits.
    if (digits == 0 || digits > 7 || name.size() <= digits + kOld.size()) return {};
    const std::string_view head = name.substr(0, name.size() - digits);
    if (!head.ends_with(kOld)) return {};
    return head.substr(0, head.size() - kOld.size());
}

bool old_temporary_writer_gone(std::string_view name) {
    if (old_temporary_base(name).empty()) return false;
    const std::string digits(name.substr(name.find_last_not_of("0123456789") + 1));
    const long id = std::strtol(digits.c_str(), nullptr, 10);
    // No writer has id 0, and kill would take it as the caller's own process group.
    if (id <= 0) return true;
    // EPERM: a process of another user has the id, and may be the writer.
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

// With LOCK_NB a lock held elsewhere leaves locked_ false at once; without it the call waits.
// Closing the descriptor in the destructor releases the lock.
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

int remove_leftovers_in(const std::filesystem::path& folder,
                        const std::function<bool(std::string_view)>& test) {
    // Held through the loop, so a rewrite that waits for the shared lock cannot make its temporary
    // while names are being tested.
    const FolderWriteLock cleaning(folder, LOCK_EX | LOCK_NB);
    if (!cleaning.locked()) return 0;
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!test(entry.path().filename().string()) || !entry.is_regular_file(ec)) continue;
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

int remove_rewrite_temporaries(const std::filesystem::path& folder, bool subfolders,
                               const std::function<void(const std::filesystem::path&)>& changed,
                               const OldLeftoverTest& old) {
    std::error_code ec;
    // The folders are gathered before anything is removed, so the removals do not disturb the
    // walk. Linked folders are not entered, and when the walk fails those found so far are still
    // swept.
    std::vector<std::filesystem::path> folders{folder};
    if (subfolders) {
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
        }
    }
    int removed = 0;
    for (const std::filesystem::path& dir : folders) {
        const int here = remove_leftovers_in(dir, [&](std::string_view name) {
            return is_rewrite_temporary(name) || (old && old(dir, name));
        });
        removed += here;
        if (here != 0 && changed) changed(dir);
    }
    return removed;
}

}  // namespace tnrx::platform
