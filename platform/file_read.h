// The one way the program reads a file of its own or of the player's (a setting, a cache,
// a save, a list): whole, or its first bytes, from a regular file only. The path is opened
// without blocking, so a FIFO in its place is refused at once instead of waiting for a
// writer; what the opened descriptor is (fstat) decides, so a link to a device or a folder
// is refused too; and a size limit per kind of file keeps a huge file, or one that never
// ends, from filling memory. A failure carries its reason for the one line that tells it.
// No state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tnrx::platform {

enum class ReadProblem : uint8_t {
    none,
    missing,      // nothing at the path (no file, no link): silent where a first start has none
    cannot_open,  // open failed (error): a dangling link, a link loop, no permission
    not_regular,  // a folder (error EISDIR), a FIFO, a device or a socket
    too_large,    // larger than the limit (size)
    cannot_read,  // read failed (error) or the file shrank while read
};

struct FileRead {
    std::string bytes;  // the contents (at most `limit` bytes)
    uint64_t size = 0;  // the file's whole size, when it is a regular file
    ReadProblem problem = ReadProblem::none;
    int error = 0;       // errno of the failed call, when there was one
    uint64_t limit = 0;  // the limit the read had

    explicit operator bool() const { return problem == ReadProblem::none; }
    bool missing() const { return problem == ReadProblem::missing; }
    // strerror of the failed call, else "not a regular file" or "larger than <limit>"
    // ("1 GiB", "16 MiB", "4000 bytes"); empty when read.
    std::string reason() const;
};

// What a file larger than the limit gives: a refusal, or its first `limit` bytes (size
// then tells the whole size).
enum class BeyondLimit : uint8_t { refuse, first_bytes };

// Reads the file at `path` (links followed by the kernel).
FileRead read_regular_file(const std::filesystem::path& path, uint64_t limit,
                           BeyondLimit beyond = BeyondLimit::refuse);
// The same for a descriptor the caller opened (it stays open): for a file the caller also
// writes through the same descriptor.
FileRead read_open_file(int fd, uint64_t limit, BeyondLimit beyond = BeyondLimit::refuse);

// "cannot read <path>: <reason>; <then>" (no "; " when `then` is empty), the path escaped as
// every report escapes what it quotes.
std::string cannot_read_line(const std::filesystem::path& path, const FileRead& read,
                             std::string_view then = {});
// The same line with the path as it is, for a sink that escapes the whole line it prints
// (the renderer's warnings): escaped twice, a backslash would read as two.
std::string cannot_read_text(const std::filesystem::path& path, const FileRead& read,
                             std::string_view then = {});

}  // namespace tnrx::platform
