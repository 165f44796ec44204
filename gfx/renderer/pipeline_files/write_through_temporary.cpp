/*
 * Writes a buffer through a temporary and renames it into place, with one flag carrying the
 * outcome of each step to the final cleanup.
 */
#include "gfx/renderer/pipeline_files/write_through_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/rewrite_temporary.h"

namespace tnrx::gfx {

bool write_through_temporary(const std::filesystem::path& target, const void* data, size_t size, bool sync) {
    const std::filesystem::path temporary = platform::rewrite_temporary(target);
    // The lock object lives until the return, so it spans the rename and the removal as well.
    const platform::FolderWriteLock writing(target.parent_path(), LOCK_SH);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as failure, or the loop could spin forever.
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && sync) ok = ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; its own error also prevents
    // the rename.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace tnrx::gfx
