/*
 * Replaces a file by filling a temporary beside it and renaming that over it. The shared folder
 * lock is asked for before the temporary exists and kept until return, to hold the sweep off it.
 * The rename is reached only when permissions, write, sync and close have all succeeded.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/rewrite_temporary.h"

namespace tnrx::platform {

bool write_all(int fd, const void* data, size_t left) {
    const char* p = static_cast<const char*>(data);
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool replace_file_bytes(const std::filesystem::path& file, const void* data, size_t size,
                        const ReplaceFileOptions& options, int* error) {
    int failed = 0;
    const FolderWriteLock writing(file.parent_path(), LOCK_SH);
    std::string temp;
    int fd;
    if (options.unique_temporary) {
        fd = create_unique_temporary(file, &temp);
    } else {
        temp = rewrite_temporary(file).string();
        fd = create_rewrite_temporary(temp);
    }
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    bool ok = true;
    if (options.keep_permissions) {
        // The mask drops the file type bits. A missing old file is no failure: the new one keeps
        // the mode it was created with.
        struct stat old {};
        if (::stat(file.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && write_all(fd, data, size) && (!options.sync || ::fsync(fd) == 0);
    // Saved before close and unlink, which may overwrite errno.
    if (!ok) failed = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failed = errno;
    }
    if (ok && std::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        failed = errno;
    }
    if (!ok) ::unlink(temp.c_str());
    else if (options.sync_folder) writing.sync();
    if (error) *error = failed;
    return ok;
}

}  // namespace tnrx::platform
