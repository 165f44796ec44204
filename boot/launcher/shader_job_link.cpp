#include "boot/launcher/shader_job_link.h"

namespace tnrx::boot {

bool start_shader_job_if_needed(const AppPaths&, const tnrx::fs::GameImage&, const std::filesystem::path&,
                                LauncherJobView& job) {
    job = LauncherJobView{};
    return false;
}

}  // namespace tnrx::boot
