#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/rewrite_temporary.h"

namespace tnrx::platform {
namespace {

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool replace_file_contents(const std::filesystem::path& link, const std::string& text) {
    // A symbolic link stays a link: the file it names is the one replaced.
    std::error_code ec;
    std::filesystem::path file = std::filesystem::is_symlink(link, ec) ? std::filesystem::weakly_canonical(link, ec) : link;
    if (ec) file = link;
    const std::filesystem::path temp = rewrite_temporary(file);
    const FolderWriteLock writing(file.parent_path(), LOCK_SH);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The replacement keeps the old file's permissions.
    struct stat old;
    bool ok = ::stat(file.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && write_all(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace tnrx::platform
