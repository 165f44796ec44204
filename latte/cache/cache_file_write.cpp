// Writing one file of the shader cache so that its path holds either its old content or
// all of the new bytes, never a part of them.
#include "latte/cache/cache_file_write.h"

#include "latte/cache/shader_cache.h"
#include "platform/rewrite_temporary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace stdfs = std::filesystem;

namespace tnrx::latte {
namespace {

// The temporary name is unique per process and file, so parallel writers never share one.
stdfs::path temp_name(const stdfs::path& path) { return tnrx::platform::rewrite_temporary(path); }

// While a named temporary exists, its folder's sweep at start passes it over.
tnrx::platform::FolderWriteLock writing_in(const stdfs::path& path) {
    return tnrx::platform::FolderWriteLock(path.parent_path(), LOCK_SH);
}

WriteError rename_into_place(const stdfs::path& temp, const stdfs::path& path) {
    if (::rename(temp.c_str(), path.c_str()) == 0) return {};
    const int error = errno;
    ::unlink(temp.c_str());
    return {path, error};
}

// Written under the temporary name, then renamed over path.
WriteError write_through_temp_name(const stdfs::path& path, const void* bytes, std::size_t length) {
    const auto writing = writing_in(path);
    const stdfs::path temp = temp_name(path);
    // Plain system calls: thousands of small files are written per build, and a stream's
    // buffer and locale set-up cost more than the write itself. Never through a link
    // planted under the name.
    const int fd = tnrx::platform::create_rewrite_temporary(temp);
    if (fd < 0) return {path, errno};
    int error = tnrx::platform::write_all(fd, bytes, length) ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return rename_into_place(temp, path);
    ::unlink(temp.c_str());
    return {path, error};
}

}  // namespace

UnnamedFile::UnnamedFile(const stdfs::path& folder, const void* bytes, std::size_t length) {
    make(folder, bytes, length);
}

void UnnamedFile::make(const stdfs::path& folder, const void* bytes, std::size_t length) {
    // Made without a name, the file is linked in whole later: one change to the folder
    // instead of a create and a rename. Changes to one folder take turns, and a build makes
    // thousands of files in one folder.
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    // Out of descriptors is no verdict on the file system: tried again when named.
    made_ = fd_ >= 0 || (errno != EMFILE && errno != ENFILE);
    if (fd_ >= 0) write_error_ = tnrx::platform::write_all(fd_, bytes, length) ? 0 : errno;
}

UnnamedFile::~UnnamedFile() {
    if (fd_ >= 0) ::close(fd_);
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : fd_(other.fd_), made_(other.made_), write_error_(other.write_error_) {
    other.fd_ = -1;
}

WriteError UnnamedFile::name_as(const stdfs::path& path, const void* bytes, std::size_t length) {
    if (!made_) make(path.parent_path(), bytes, length);
    if (write_error_ != 0) return {path, write_error_};
    if (fd_ < 0) return write_through_temp_name(path, bytes, length);  // not on every file system
    const int fd = fd_;
    fd_ = -1;
    char self[48];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (::close(fd) == 0) return {};
        const int error = errno;
        ::unlink(path.c_str());  // the name was new: nothing older is lost
        return {path, error};
    }
    if (errno != EEXIST) {
        ::close(fd);
        return write_through_temp_name(path, bytes, length);
    }
    // An older file holds the name: the new one is linked under the temporary name and
    // renamed over it. A file left under that name (the temporary name of this process) is replaced.
    const auto writing = writing_in(path);
    const stdfs::path temp = temp_name(path);
    ::unlink(temp.c_str());
    const bool linked = ::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    int error = linked ? 0 : errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        if (linked) ::unlink(temp.c_str());
        return {path, error};
    }
    return rename_into_place(temp, path);
}

void sync_folder(const stdfs::path& folder, bool contents) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (!contents || ::syncfs(fd) != 0) ::fsync(fd);
    ::close(fd);
}

bool write_file(const stdfs::path& path, const void* bytes, std::size_t length, WriteError* failure) {
    return tnrx::platform::hand_on(UnnamedFile().name_as(path, bytes, length), failure);
}

}  // namespace tnrx::latte
