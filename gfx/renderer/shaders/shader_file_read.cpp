#include "gfx/renderer/shaders/shader_file_read.h"

#include "platform/file_read.h"

namespace tnrx::gfx {

CacheFileRead read_cache_file(const std::filesystem::path& path, std::vector<uint8_t>& out,
                              std::string* why) {
    out.clear();
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxCacheFileBytes);
    if (read) {
        out.assign(read.bytes.begin(), read.bytes.end());
        return CacheFileRead::kRead;
    }
    // No file, or none that could be (below a plain file), is a cache not made whole.
    if (read.problem == tnrx::platform::ReadProblem::missing) return CacheFileRead::kMissing;
    const char* verb =
        read.problem == tnrx::platform::ReadProblem::cannot_open ? "cannot open " : "cannot read ";
    *why = verb + path.filename().string() + ": " + read.reason();
    return CacheFileRead::kFailed;
}

}  // namespace tnrx::gfx
