#include "platform/write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace tnrx::platform {
namespace {

// The descriptors of /proc/<pid>/fd are links whose text ("pipe:[12]", "/dev/pts/0",
// "/tmp/x (deleted)") is no path to follow or to replace.
bool in_proc(const std::filesystem::path& link) {
    char folder[PATH_MAX];
    const std::filesystem::path parent = link.parent_path().empty() ? "." : link.parent_path();
    if (::realpath(parent.c_str(), folder) == nullptr) return false;
    return std::string_view(folder).starts_with("/proc/");
}

// The path's links as its text says, for the names in the user's lines; what is opened is
// the kernel's to find.
struct Walk {
    std::filesystem::path path;
    bool through_link = false;
    bool in_proc = false;  // ends at a descriptor of /proc/<pid>/fd
};

Walk walk_links(const std::filesystem::path& file) {
    Walk walk{file};
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(walk.path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (in_proc(walk.path)) {
            walk.in_proc = true;
            return walk;
        }
        char text[PATH_MAX];
        const ssize_t n = ::readlink(walk.path.c_str(), text, sizeof text);
        if (n < 0 || n == sizeof text) break;
        const std::filesystem::path to(std::string(text, static_cast<size_t>(n)));
        walk.path = to.is_absolute() ? to : walk.path.parent_path() / to;
        walk.through_link = true;
    }
    if (walk.through_link) {
        // Where the links lead, without "..".
        std::error_code ec;
        std::filesystem::path named = std::filesystem::weakly_canonical(walk.path, ec);
        if (!ec) walk.path = named;
    }
    return walk;
}

// What the kernel reached through `fd`, as it names it; `fallback` when it names none.
std::filesystem::path kernel_name(int fd, const std::filesystem::path& fallback) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char text[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    if (n <= 0 || n == sizeof text || text[0] != '/') return fallback;
    return std::string(text, static_cast<size_t>(n));
}

WriteError opened(int fd, const Walk& walk, TargetUse use, WriteTarget* target) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return {walk.path, error};
    }
    const bool plain = S_ISREG(st.st_mode);
    if (plain && !walk.in_proc && use == TargetUse::replace) {
        // Became a plain file since it was found: replaced as one.
        if (walk.through_link) target->path = kernel_name(fd, walk.path);
        ::close(fd);
        return {};
    }
    target->fd = fd;
    if (plain && use == TargetUse::in_place) {
        if (walk.through_link && !walk.in_proc) target->path = kernel_name(fd, walk.path);
        target->seekable = true;
        // A file reached through /proc keeps what it held, as a shell's ">>" would.
        if (walk.in_proc) {
            const off_t end = ::lseek(fd, 0, SEEK_END);
            target->start = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        ::fcntl(fd, F_SETFL, 0);
        return {};
    }
    // Appending: what is there (the lines of a shell's redirection) stays before these
    // bytes; and the writes block again, as a reader's pace asks.
    target->kind = WriteTarget::Kind::direct;
    target->path = walk.path;
    ::fcntl(fd, F_SETFL, O_APPEND);
    return {};
}

WriteError open_for_writing(const std::filesystem::path& file, const Walk& walk, TargetUse use,
                            WriteTarget* target) {
    // O_CREAT also where the file exists: the kernel's rules for files and FIFOs in shared
    // sticky folders apply to such an open only.
    const int truncate = use == TargetUse::in_place && !walk.in_proc ? O_TRUNC : 0;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | truncate, 0666);
    // A FIFO with no reader yet: waited for, as a capture into a FIFO waits at the start.
    if (fd < 0 && errno == ENXIO) fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | truncate);
    if (fd < 0) return {walk.path, errno};
    return opened(fd, walk, use, target);
}

// Nothing at the end of the path, and the kernel let its links pass: the file is to be made
// where the last of them leads. Each folder on the way is opened by the kernel, which names
// it; only the last name of each dangling link is read here.
WriteError missing_target(const std::filesystem::path& file, const Walk& walk, WriteTarget* target) {
    std::filesystem::path at = file;
    for (int links = 0; links < 40; ++links) {
        const std::filesystem::path folder = at.parent_path().empty() ? "." : at.parent_path();
        const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return {walk.path, errno};
        const std::filesystem::path real = kernel_name(dir, folder);
        char text[PATH_MAX];
        const ssize_t n = ::readlinkat(dir, at.filename().c_str(), text, sizeof text);
        const int error = errno;
        ::close(dir);
        if (n < 0) {
            if (error != EINVAL && error != ENOENT) return {walk.path, error};
            if (walk.through_link) target->path = real / at.filename();
            return {};
        }
        if (n == sizeof text) return {walk.path, ENAMETOOLONG};
        const std::filesystem::path to(std::string(text, static_cast<size_t>(n)));
        at = to.is_absolute() ? to : real / to;
    }
    return {walk.path, ELOOP};
}

WriteError find_replaced(const std::filesystem::path& file, const Walk& walk, WriteTarget* target) {
    const int found = ::open(file.c_str(), O_PATH | O_CLOEXEC);
    if (found < 0) return errno == ENOENT ? missing_target(file, walk, target) : WriteError{walk.path, errno};
    struct stat st {};
    const int error = ::fstat(found, &st) == 0 ? 0 : errno;
    if (error == 0 && S_ISREG(st.st_mode) && !walk.in_proc) {
        if (walk.through_link) target->path = kernel_name(found, walk.path);
        ::close(found);
        return {};
    }
    ::close(found);
    if (error != 0) return {walk.path, error};
    if (S_ISDIR(st.st_mode)) return {walk.path, EISDIR};
    return open_for_writing(file, walk, TargetUse::replace, target);
}

}  // namespace

WriteError open_write_target(const std::filesystem::path& file, TargetUse use, bool make_parent,
                             WriteTarget* target) {
    const Walk walk = walk_links(file);
    *target = WriteTarget{};
    target->path = walk.path;
    target->through_link = walk.through_link;
    if (make_parent && !walk.through_link) {
        if (WriteError folder = make_folders(walk.path.parent_path())) return folder;
    }
    return use == TargetUse::replace ? find_replaced(file, walk, target)
                                     : open_for_writing(file, walk, use, target);
}

}  // namespace tnrx::platform
