/*
 * Tries to read both pipeline files, each under its own size limit, and turns the first failure
 * other than absence into a line of text.
 */
#include "gfx/renderer/pipeline_files/pipeline_files_check.h"

#include "gfx/renderer/pipeline_files/pipeline_cache_file.h"
#include "gfx/renderer/pipeline_files/pipeline_records.h"
#include "platform/file_read.h"

namespace tnrx::gfx {

std::string pipeline_files_refusal(const std::filesystem::path& folder) {
    const std::pair<const char*, uint64_t> files[] = {{"pipeline_cache.bin", kMaxPipelineCacheBytes},
                                                      {"pipelines.bin", kMaxPipelineRecordBytes}};
    for (const auto& [name, limit] : files) {
        const std::filesystem::path path = folder / name;
        const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, limit);
        // A missing file is no obstacle, since a run can create it. An unreadable
        // pipeline_cache.bin returns at once, so pipelines.bin is not tried then.
        if (!read && !read.missing())
            return tnrx::platform::cannot_read_line(path, read, "the pipeline cache cannot be kept there");
    }
    return {};
}

}  // namespace tnrx::gfx
