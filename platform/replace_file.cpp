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
    std::string temp =
        options.unique_temporary ? rewrite_temporary_template(file) : rewrite_temporary(file).string();
    const int fd = options.unique_temporary
                       ? ::mkstemp(temp.data())
                       : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    bool ok = true;
    if (options.keep_permissions) {
        struct stat old {};
        if (::stat(file.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
        else if (options.unique_temporary) ok = ::fchmod(fd, 0644) == 0;
    }
    ok = ok && write_all(fd, data, size) && (!options.sync || ::fsync(fd) == 0);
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

std::filesystem::path written_through(const std::filesystem::path& link) {
    // A symbolic link stays a link: the file it names is the one replaced.
    std::error_code ec;
    std::filesystem::path file =
        std::filesystem::is_symlink(link, ec) ? std::filesystem::weakly_canonical(link, ec) : link;
    return ec ? link : file;
}

bool replace_file_contents(const std::filesystem::path& link, const std::string& text, int* error) {
    return replace_file_bytes(written_through(link), text.data(), text.size(), {}, error);
}

}  // namespace tnrx::platform
