// Whether the pipeline folder can keep the run's pipelines: an install, which makes the
// caches ready for the first start, must not call a folder good that holds something in
// place of pipeline_cache.bin or pipelines.bin (a folder, a FIFO, a device) that no run can
// read or replace. No state; any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tnrx::gfx {

// "cannot read <path>: <reason>; the pipeline cache cannot be kept there" for the first of
// the two files that is there but cannot be read; empty when each is missing or readable.
std::string pipeline_files_refusal(const std::filesystem::path& folder);

}  // namespace tnrx::gfx
