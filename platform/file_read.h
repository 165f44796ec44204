// Reading a file the program keeps (a cache, a list of the player's) whole. A FIFO or a
// device in its place is refused without waiting for a writer: it is opened without
// blocking and read only when it is a regular file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace tnrx::platform {

// The file's bytes; nothing when it cannot be opened (*open_error, when given, then
// receives the errno, else 0), is no regular file, is larger than `limit` or cannot be
// read whole.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             uint64_t limit = std::numeric_limits<uint64_t>::max(),
                                             int* open_error = nullptr);

}  // namespace tnrx::platform
