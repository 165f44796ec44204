// The application folders: where the executable lies, the data folder that holds every
// file of Vanteo's own, and the root of a development layout. Built once, never throws
// (a data folder that cannot be used is kept as the reason), read-only afterwards (any
// thread may read it).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_write.h"

namespace tnrx::boot {

struct AppPaths {
    std::filesystem::path app_dir;   // folder of the executable, absolute
    std::filesystem::path data_dir;  // the data folder, created by the constructor
    std::filesystem::path dev_root;  // development root; empty when none was found
    // Set when the data folder is no folder or could not be made: the path of the call
    // that failed (the data folder, a folder above it, or the missing target of a link
    // in its place) and its errno.
    tnrx::platform::WriteError data_dir_error;
    // errno of the write check of a data folder that is there but cannot be written
    // (EROFS, EACCES); 0 when it can be, or when it cannot be used at all.
    int data_dir_read_only = 0;

    // exe_path: the executable's path; data_dir_arg: the --data-dir argument (may be
    // empty). The data folder is made when missing; its failures are kept above.
    AppPaths(const std::filesystem::path& exe_path, const std::filesystem::path& data_dir_arg);
};

// The line that refuses a data folder that cannot be used (empty when it can be), and the
// line that tells one that cannot be written, without their line end; the path in them is
// escaped for the terminal.
std::string data_folder_refusal(const AppPaths& paths);
std::string data_folder_read_only_line(const AppPaths& paths);

std::filesystem::path config_ini_path(const AppPaths& paths);   // data/config.ini
std::filesystem::path save_folder_path(const AppPaths& paths);  // data/save
std::filesystem::path save_user_folder(const AppPaths& paths);  // data/save/80000001
std::filesystem::path cache_folder(const AppPaths& paths);      // data/cache
std::filesystem::path quests_folder(const AppPaths& paths);     // data/quests
std::string texture_dump_folder(const AppPaths& paths);         // data/texture_dump, UTF-8

// The dump of the development layout: empty, or exactly one path.
std::vector<std::filesystem::path> find_dev_game(const AppPaths& paths);

}  // namespace tnrx::boot
