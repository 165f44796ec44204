// The application folders: where the executable lies, the data folder that holds every
// file of Vanteo's own, and the root of a development layout. Built once, never fails,
// read-only afterwards (any thread may read it).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::boot {

struct AppPaths {
    std::filesystem::path app_dir;   // folder of the executable, absolute
    std::filesystem::path data_dir;  // the data folder, created by the constructor
    std::filesystem::path dev_root;  // development root; empty when none was found

    // exe_path: the executable's path; data_dir_arg: the --data-dir argument (may be
    // empty). Errors are absorbed; a folder that cannot be made surfaces on first write.
    AppPaths(const std::filesystem::path& exe_path, const std::filesystem::path& data_dir_arg);
};

std::filesystem::path config_ini_path(const AppPaths& paths);   // data/config.ini
std::filesystem::path save_folder_path(const AppPaths& paths);  // data/save
std::filesystem::path save_user_folder(const AppPaths& paths);  // data/save/80000001
std::filesystem::path cache_folder(const AppPaths& paths);      // data/cache
std::filesystem::path quests_folder(const AppPaths& paths);     // data/quests
std::string texture_dump_folder(const AppPaths& paths);         // data/texture_dump, UTF-8

// The dump of the development layout: empty, or exactly one path.
std::vector<std::filesystem::path> find_dev_game(const AppPaths& paths);

}  // namespace tnrx::boot
