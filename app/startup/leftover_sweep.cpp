/*
 * Runs three sweeps in turn: the save folder, the data folder, then the cache. The last two hand
 * the shared sweeper a predicate that picks out old-style temporaries. A name carrying a process
 * id must both reduce to a known file and have a writer that is gone.
 */
#include "app/startup/leftover_sweep.h"

#include <cctype>
#include <string_view>

#include "os/fs/save_file.h"
#include "platform/rewrite_temporary.h"

namespace tnrx::app {
namespace {

bool is_old_pid_temporary_of(std::string_view name, std::initializer_list<std::string_view> files) {
    const std::string_view base = tnrx::platform::old_temporary_base(name);
    for (std::string_view file : files)
        if (base == file) return tnrx::platform::old_temporary_writer_gone(name);
    return false;
}

// A shader file's name: 16 hex digits, the stage, the kind ("0123456789abcdef.vert.spv").
bool is_shader_file_name(std::string_view name) {
    // At least 17 characters make name[16] readable and substr(17) valid, if perhaps empty.
    if (name.size() < 17 || name[16] != '.') return false;
    // isxdigit also accepts A to F, so isupper turns those away.
    for (char c : name.substr(0, 16))
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    const std::string_view rest = name.substr(17);
    // Each stage is five characters with its dot, so "vert.spv" leaves "spv"; the exact match
    // refuses any further suffix.
    for (std::string_view stage : {"vert.", "frag.", "geom."})
        if (rest.starts_with(stage)) return rest.substr(5) == "spv" || rest.substr(5) == "meta";
    return false;
}

}  // namespace

void remove_start_leftovers(const tnrx::boot::AppPaths& paths) {
    tnrx::os::remove_save_leftovers(tnrx::boot::save_folder_path(paths));
    tnrx::platform::remove_rewrite_temporaries(
        paths.data_dir, false, {}, [](const std::filesystem::path&, std::string_view name) {
            return is_old_pid_temporary_of(name, {"config.ini", "input.ini", "mods.ini"});
        });
    // Paths compare by spelling, not by directory on disk, so the predicate's folder tests rely on
    // the sweeper passing paths spelled like these.
    const std::filesystem::path cache = tnrx::boot::cache_folder(paths), shaders = cache / "shaders";
    tnrx::platform::remove_rewrite_temporaries(
        cache, true, {}, [&](const std::filesystem::path& folder, std::string_view name) {
            // The pipeline files' writer used one fixed name, without the process id.
            if (folder == cache) return name == "pipelines.bin.tmp" || name == "pipeline_cache.tmp";
            if (folder != shaders) return false;
            const std::string_view base = tnrx::platform::old_temporary_base(name);
            return (is_shader_file_name(base) || base == "varyings.txt" || base == "version.txt") &&
                   tnrx::platform::old_temporary_writer_gone(name);
        });
}

}  // namespace tnrx::app
