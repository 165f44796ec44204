#include "boot/app_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/text_format.h"

namespace fs = std::filesystem;

namespace tnrx::boot {
namespace {

// Any entry at all; a failed query counts as absence.
bool exists_any(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool is_dev_root(const fs::path& folder) {
    return exists_any(folder / "config" / "target.txt") && exists_any(folder / "runtime");
}

fs::path find_dev_root_from(fs::path folder) {
    while (!folder.empty()) {
        if (is_dev_root(folder)) return folder;
        fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = parent;
    }
    return {};
}

fs::path absolute_or_same(const fs::path& p) {
    std::error_code ec;
    fs::path result = fs::absolute(p, ec);
    return ec ? p : result;
}

const char* nonempty_env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share. A relative
// XDG_DATA_HOME is ignored, as the XDG rule says: it would name another folder in each
// folder the program is started from.
fs::path user_data_home() {
    if (const char* xdg = nonempty_env("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
    if (const char* home = nonempty_env("HOME")) return fs::path(home) / ".local" / "share";
    return {};
}

// Earlier versions kept their data in TNRX-PC; carry it over once.
void move_old_data_folder(const fs::path& data_home, const fs::path& data_dir) {
    const fs::path old_dir = data_home / "TNRX-PC";
    if (exists_any(data_dir) || !exists_any(old_dir)) return;
    std::error_code ec;
    fs::rename(old_dir, data_dir, ec);
}

// A data folder that make_folders left in place but that is no folder: a link to a folder
// that is not there (mkdir does not follow a link, so it makes nothing), or a link loop.
// The link's target is named, as the folder that could not be made.
tnrx::platform::WriteError unreachable_folder(const fs::path& data_dir) {
    struct stat st {};
    if (::stat(data_dir.c_str(), &st) == 0) return {};
    const int error = errno;
    std::error_code ec;
    const fs::path target = fs::read_symlink(data_dir, ec);
    if (ec || error != ENOENT) return {data_dir, error};
    return {target.is_absolute() ? target : data_dir.parent_path() / target, error};
}

}  // namespace

AppPaths::AppPaths(const fs::path& exe_path, const fs::path& data_dir_arg) {
    app_dir = absolute_or_same(exe_path).parent_path();

    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) dev_root = find_dev_root_from(cwd);
    // Both walks run; the executable's root wins when both find one.
    if (fs::path from_app = find_dev_root_from(app_dir); !from_app.empty()) dev_root = from_app;

    if (!data_dir_arg.empty()) {
        data_dir = absolute_or_same(data_dir_arg);
    } else if (exists_any(app_dir / "portable.txt")) {
        data_dir = app_dir / "data";
    } else if (!dev_root.empty()) {
        data_dir = dev_root;
    } else if (fs::path home = user_data_home(); !home.empty()) {
        data_dir = home / "Vanteo";
        move_old_data_folder(home, data_dir);
    } else {
        data_dir = app_dir / "data";
    }
    data_dir_error = tnrx::platform::make_folders(data_dir);
    if (!data_dir_error) data_dir_error = unreachable_folder(data_dir);
    if (!data_dir_error && ::access(data_dir.c_str(), W_OK) != 0) data_dir_read_only = errno;
}

std::string data_folder_refusal(const AppPaths& paths) {
    const tnrx::platform::WriteError& failure = paths.data_dir_error;
    if (!failure) return {};
    // A folder above it that could not be made is named too: that is the one to mend.
    return tnrx::platform::escaped_for_report("data folder " + paths.data_dir.string() +
                                              " cannot be used: " + failure.text_about(paths.data_dir));
}

std::string data_folder_read_only_line(const AppPaths& paths) {
    if (paths.data_dir_read_only == 0) return {};
    return tnrx::platform::escaped_for_report(
        "data folder " + paths.data_dir.string() + " cannot be written (" +
        std::strerror(paths.data_dir_read_only) + "): saves and settings will not be kept");
}

fs::path config_ini_path(const AppPaths& paths) { return paths.data_dir / "config.ini"; }
fs::path save_folder_path(const AppPaths& paths) { return paths.data_dir / "save"; }
fs::path save_user_folder(const AppPaths& paths) { return paths.data_dir / "save" / "80000001"; }
fs::path cache_folder(const AppPaths& paths) { return paths.data_dir / "cache"; }
fs::path quests_folder(const AppPaths& paths) { return paths.data_dir / "quests"; }

std::string texture_dump_folder(const AppPaths& paths) {
    // Linux paths are UTF-8 bytes already.
    return (paths.data_dir / "texture_dump").string();
}

std::vector<fs::path> find_dev_game(const AppPaths& paths) {
    if (paths.dev_root.empty()) return {};
    const fs::path extracted = paths.dev_root / "extracted";
    if (exists_any(extracted / "0005000e1c4b7a00_v32")) return {extracted};

    std::error_code ec;
    fs::directory_iterator it(paths.dev_root / "game", ec);
    if (ec) return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (it->path().extension() == ".wua") return {it->path()};
    }
    return {};
}

}  // namespace tnrx::boot
