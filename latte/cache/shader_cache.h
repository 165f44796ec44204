// The shader cache: every GFD shader of the game's content decoded, translated and
// compiled ahead of time into <key>.<stage>.spv and .meta files, with varyings.txt and
// the version line in version.txt once every shader was written. build_shader_cache
// blocks until its worker threads (one per hardware thread) have all been joined.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "latte/content/content_reader.h"
#include "latte/decode/latte_program.h"
#include "latte/gfd/gfd_shader.h"
#include "platform/file_write.h"

namespace tnrx::latte {

// Read by the caller while the build runs. total is stored once, before any worker starts.
struct ShaderCacheProgress {
    std::atomic<int32_t> done{0};
    std::atomic<int32_t> total{0};
    // Set at the first file that could not be written: from then on done counts shaders
    // handled, not prepared.
    std::atomic<bool> write_failed{false};
};

struct ShaderCacheEntry {
    GfdShader shader;
    std::string source;    // content path less "nativeCafe/", where first found
    LatteProgram decoded;  // filled by the worker that handles the entry
};

using ShaderMap = std::map<uint64_t, ShaderCacheEntry>;

struct ShaderCacheBuild {
    int found = 0;
    int translated = 0;
    int written = 0;
    std::vector<std::string> errors;
    // The first file (or the cache folder) that could not be written, with the reason; a
    // build with one has no version line.
    tnrx::platform::WriteError write_failure;
};

ShaderCacheBuild build_shader_cache(const ContentReader& reader, const std::filesystem::path& cache_folder,
                                    const std::string& version_line, ShaderCacheProgress* progress,
                                    bool dump_glsl, bool optimise);
// The same with the number of hardware threads given (0 still runs one worker).
ShaderCacheBuild build_shader_cache_with_threads(const ContentReader& reader,
                                                 const std::filesystem::path& cache_folder,
                                                 const std::string& version_line,
                                                 ShaderCacheProgress* progress, bool dump_glsl, bool optimise,
                                                 unsigned hardware_threads);

// "translator 2 game <identity>\n"
std::string shader_cache_version_line(const std::string& game_identity);
// True when version.txt in the folder holds exactly the line, byte for byte.
bool shader_cache_is_current(const std::filesystem::path& cache_folder, const std::string& version_line);

// The shaders of nativeCafe/es, nativeCafe/system/ltshader and the two packages, first
// occurrence winning; scanning errors are appended to errors.
ShaderMap collect_game_shaders(const ContentReader& reader, std::vector<std::string>& errors);
// Every GFD file that starts inside bytes, parsed into the map under source. A file whose
// GFDs would take more than linear work to parse ends with one error line there.
void scan_gfd_blobs(const std::vector<uint8_t>& bytes, const std::string& source, ShaderMap& map,
                    std::vector<std::string>& errors);

// Writes the bytes to a file that gets path's name only once it is complete, so that
// path holds either its old content or all of the new. True when that succeeded; else the
// failure in *failure when given.
bool write_file(const std::filesystem::path& path, const void* bytes, std::size_t length,
                tnrx::platform::WriteError* failure = nullptr);

// "%016llx.%s" of the key and "vert", "frag" or "geom".
std::string shader_cache_name(uint64_t key, uint32_t stage);

}  // namespace tnrx::latte
