#include "platform/write_target.h"

#include <fcntl.h>
#include <pthread.h>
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
// "/tmp/x (deleted)") is no path to follow: the link itself is opened.
bool in_proc(const std::filesystem::path& link) {
    char folder[PATH_MAX];
    const std::filesystem::path parent = link.parent_path().empty() ? "." : link.parent_path();
    if (::realpath(parent.c_str(), folder) == nullptr) return false;
    return std::string_view(folder).starts_with("/proc/");
}

}  // namespace

WriteTarget write_target(const std::filesystem::path& file) {
    WriteTarget target{file};
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        // Missing (or below a missing folder or a file): made by the write, which tells
        // what stops it.
        if (::lstat(target.path.c_str(), &st) != 0) break;
        if (S_ISLNK(st.st_mode) && in_proc(target.path)) {
            const bool folder = ::stat(target.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            target.kind = folder ? WriteTarget::Kind::folder : WriteTarget::Kind::direct;
            return target;
        }
        if (S_ISLNK(st.st_mode)) {
            char text[PATH_MAX];
            const ssize_t n = ::readlink(target.path.c_str(), text, sizeof text);
            if (n < 0 || n == sizeof text) {
                target.error = n < 0 ? errno : ENAMETOOLONG;
                return target;
            }
            const std::filesystem::path to(std::string(text, static_cast<size_t>(n)));
            target.path = to.is_absolute() ? to : target.path.parent_path() / to;
            target.through_link = true;
            continue;
        }
        if (S_ISDIR(st.st_mode)) target.kind = WriteTarget::Kind::folder;
        else if (!S_ISREG(st.st_mode)) target.kind = WriteTarget::Kind::direct;
        return target;
    }
    if (target.through_link) {
        // The name the user's lines show: where the links lead, without "..".
        std::error_code ec;
        std::filesystem::path named = std::filesystem::weakly_canonical(target.path, ec);
        if (!ec) target.path = named;
    }
    struct stat st {};
    if (::lstat(target.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) target.error = ELOOP;
    return target;
}

int open_direct(const std::filesystem::path& path) {
    // Appending: what is there (the lines of a shell's redirection) stays before these bytes.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

PipeSignalHeld::PipeSignalHeld() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &before_);
    sigset_t pending;
    pending_before_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

PipeSignalHeld::~PipeSignalHeld() {
    sigset_t pipe, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The signal a failed write raised is taken here, so that it does not end the process
    // once it is let through again.
    if (!pending_before_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace tnrx::platform
