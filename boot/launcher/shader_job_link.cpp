// The launcher's link to the shader preparation: a job starts for the held game only when
// no job runs and the cache's version line does not match the game's executable.
#include "boot/launcher/launcher_impl.h"
#include "latte/cache/shader_cache.h"

namespace tnrx::boot {

void Launcher::Impl::start_shader_job_if_needed() {
    if (!game || job_running) return;
    shaders_refused = false;
    const std::string version_line = tnrx::latte::shader_cache_version_line(game->executable_sha1);
    if (tnrx::latte::shader_cache_is_current(shader_folder, version_line)) return;
    start_shader_job(job, *game, shader_folder, version_line);
    job_running = true;
}

}  // namespace tnrx::boot
