// Reading one file of the shader cache whole (platform/file_read.h), telling a file that is
// not there from one that is there but cannot be opened or read (too many open files, a
// folder, a FIFO or a device in its place, a file too large to be a shader).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::gfx {

enum class CacheFileRead { kRead, kMissing, kFailed };

// Far above any translated shader or its description.
inline constexpr uint64_t kMaxCacheFileBytes = 64u << 20;

// kRead: out holds the bytes. kMissing: no such file (out empty). kFailed: *why holds
// "cannot open <name>: <reason>" or "cannot read <name>: <reason>", <name> the file's own
// name (out empty).
CacheFileRead read_cache_file(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string* why);

}  // namespace tnrx::gfx
