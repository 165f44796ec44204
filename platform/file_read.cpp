/*
 * Reads a regular file into memory under a size limit and words the failures. read_regular_file
 * opens the path and lends the descriptor to read_open_file, which checks type and size before it
 * allocates the buffer. Each failure is built by failed(), with empty bytes and an errno or 0;
 * FileRead::reason() turns problem and error into the text that both cannot_read functions put in
 * their line.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/text_format.h"

namespace tnrx::platform {
namespace {

FileRead failed(ReadProblem problem, int error, uint64_t limit) {
    FileRead read;
    read.problem = problem;
    read.error = error;
    read.limit = limit;
    return read;
}

// "1 GiB", "16 MiB", "64 KiB", else the bytes: the limits are round figures.
std::string size_text(uint64_t bytes) {
    // The largest unit that divides the figure evenly is used: 1572864 is no whole number of MiB
    // and gives "1536 KiB", while 1536 gives "1536 bytes".
    if (bytes >= (1u << 30) && bytes % (1u << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string FileRead::reason() const {
    switch (problem) {
        case ReadProblem::none: return {};
        case ReadProblem::too_large: return "larger than " + size_text(limit);
        case ReadProblem::not_regular:
            // Error 0 means that no call failed, so strerror would have nothing to tell; the cases
            // that break out leave the wording to it.
            if (error == 0) return "not a regular file";
            break;
        case ReadProblem::cannot_read:
            if (error == 0) return "it shrank while being read";
            break;
        case ReadProblem::missing:
        case ReadProblem::cannot_open: break;
    }
    return std::strerror(error);
}

FileRead read_open_file(int fd, uint64_t limit, BeyondLimit beyond) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(ReadProblem::cannot_read, errno, limit);
    if (S_ISDIR(st.st_mode)) return failed(ReadProblem::not_regular, EISDIR, limit);
    if (!S_ISREG(st.st_mode)) return failed(ReadProblem::not_regular, 0, limit);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size > limit && beyond == BeyondLimit::refuse) {
        FileRead read = failed(ReadProblem::too_large, 0, limit);
        read.size = size;
        return read;
    }
    FileRead read;
    read.size = size;
    read.limit = limit;
    try {
        // The length is fixed by the fstat, so bytes appended during the read are left out. With
        // first_bytes and a limit of 4000, a file of 10000 bytes gets a buffer of 4000 while size
        // stays 10000.
        read.bytes.resize(static_cast<size_t>(size < limit ? size : limit));
    } catch (const std::bad_alloc&) {
        return failed(ReadProblem::cannot_read, ENOMEM, limit);
    }
    // From the start whatever the descriptor's position, which a caller's own open leaves
    // at 0 anyway.
    size_t got = 0;
    while (got < read.bytes.size()) {
        const ssize_t n =
            ::pread(fd, read.bytes.data() + got, read.bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(ReadProblem::cannot_read, errno, limit);
        // The file ended before the buffer was full; error 0 lets reason() tell this from a failed
        // call.
        if (n == 0) return failed(ReadProblem::cannot_read, 0, limit);
        got += static_cast<size_t>(n);
    }
    return read;
}

FileRead read_regular_file(const std::filesystem::path& path, uint64_t limit, BeyondLimit beyond) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Kept before lstat runs, which may overwrite errno.
        const int error = errno;
        // Nothing at all at the path is a file not made yet; a link there that leads nowhere
        // is something the player put there, and is told.
        struct stat st {};
        // lstat looks at the link itself, so it succeeds on a dangling one, which becomes
        // cannot_open with ENOENT.
        const bool nothing_there = (error == ENOENT || error == ENOTDIR) && ::lstat(path.c_str(), &st) != 0;
        return failed(nothing_there ? ReadProblem::missing : ReadProblem::cannot_open, error, limit);
    }
    FileRead read = read_open_file(fd, limit, beyond);
    ::close(fd);
    return read;
}

namespace {

std::string read_refusal(const std::string& shown_path, const FileRead& read, std::string_view then) {
    std::string line = "cannot read " + shown_path + ": " + read.reason();
    if (!then.empty()) {
        line += "; ";
        line += then;
    }
    return line;
}

}  // namespace

std::string cannot_read_line(const std::filesystem::path& path, const FileRead& read, std::string_view then) {
    return read_refusal(escaped_for_report(path.string()), read, then);
}

std::string cannot_read_text(const std::filesystem::path& path, const FileRead& read, std::string_view then) {
    return read_refusal(path.string(), read, then);
}

}  // namespace tnrx::platform
