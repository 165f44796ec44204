// The path half of the FS calls: stat of a path, folder handles, making and removing,
// and the calendar conversion.
#include <cstring>
#include <string>
#include <system_error>

#include "fs/host_case.h"
#include "fs/overlay_fs.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/fs_handles.h"
#include "os/fs/fs_records.h"
#include "os/fs/fs_status.h"
#include "os/fs/pending_save_view.h"
#include "os/fs/save_file.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "platform/rewrite_temporary.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

namespace stdfs = std::filesystem;

const tnrx::fs::OverlayFs* title_fs() { return hle_state()->title_fs; }

int32_t finish(const char* call, const std::string& path, int32_t status) {
    fs_status(status);
    fs_trace(call, path, status);
    return status;
}

int32_t get_stat(const std::string& path, uint8_t* mem, uint32_t record) {
    if (auto pending = title_fs() ? pending_save_size(*title_fs(), path) : std::nullopt) {
        require_guest_range("FSGetStat", record, kFsStatSize);
        write_fs_stat(mem, record, false, *pending);
        return kFsOk;
    }
    auto st = title_fs() ? title_fs()->stat(path) : std::nullopt;
    if (!st) return kFsNotFound;
    require_guest_range("FSGetStat", record, kFsStatSize);
    write_fs_stat(mem, record, st->is_dir, st->size);
    return kFsOk;
}

int32_t open_dir(const std::string& path, uint8_t* mem, uint32_t out) {
    auto st = title_fs() ? title_fs()->stat(path) : std::nullopt;
    if (!st) return kFsNotFound;
    if (!st->is_dir) return kFsNotDir;
    auto dir = std::make_shared<FsDir>();
    dir->entries = title_fs()->list(path);
    // The temporary of a rewrite (or one a killed rewrite left, also named the old way) is
    // not the game's.
    std::erase_if(dir->entries, [](const tnrx::fs::TreeEntry& e) {
        return !e.is_dir &&
               (tnrx::platform::is_rewrite_temporary(e.name) || tnrx::os::is_old_save_temporary(e.name));
    });
    add_pending_saves(*title_fs(), path, dir->entries);
    if (out != 0) require_guest_range("FSOpenDir", out, 4);
    store_out(mem, "FSOpenDir", out, uint32_t(fs_add_dir(std::move(dir))));
    return kFsOk;
}

// The host path is looked up without creating anything, so a call that fails leaves the
// save folder as it was.
int32_t make_dir(const std::string& path) {
    auto host = title_fs() ? title_fs()->host_target(path) : std::nullopt;
    if (!host) return kFsAccess;
    std::error_code ec;
    if (stdfs::exists(stdfs::symlink_status(*host, ec)) && title_fs()->stat(path)) return kFsExists;
    const tnrx::platform::WriteError made = tnrx::platform::make_folders(*host);
    tnrx::fs::forget_host_listings(*host);
    // The guest sees only its status: the player is told which folder could not be made.
    if (made) report_save_folder_failure(made);
    return made ? kFsAccess : kFsOk;
}

int32_t remove_path(const std::string& path) {
    auto host = title_fs() ? title_fs()->host_target(path) : std::nullopt;
    if (!host) return kFsNotFound;
    std::error_code ec;
    if (!stdfs::exists(stdfs::symlink_status(*host, ec))) return kFsNotFound;
    stdfs::remove(*host, ec);  // a file or an empty folder; a full folder is refused
    tnrx::fs::forget_host_listings(*host);
    return ec ? kFsAccess : kFsOk;
}

}  // namespace

int32_t fs_get_stat(uint8_t* mem, uint32_t, uint32_t, uint32_t path_address, uint32_t record) {
    const std::string path = read_guest_cstring(path_address);
    return finish("FSGetStat", path, get_stat(path, mem, record));
}

int32_t fs_open_dir(uint8_t* mem, uint32_t, uint32_t, uint32_t path_address, uint32_t handle_out) {
    const std::string path = read_guest_cstring(path_address);
    return finish("FSOpenDir", path, open_dir(path, mem, handle_out));
}

int32_t fs_read_dir(uint8_t* mem, uint32_t, uint32_t, uint32_t handle, uint32_t entry) {
    int32_t status = kFsEndOfDir;
    const bool known = fs_with_dir(int32_t(handle), [&](FsDir& dir) {
        if (dir.next >= dir.entries.size()) return;
        const tnrx::fs::TreeEntry& e = dir.entries[dir.next];
        require_guest_range("FSReadDir", entry, kFsDirEntrySize);
        write_fs_dir_entry(mem, entry, e.is_dir, e.size, e.name);
        ++dir.next;
        status = kFsOk;
    });
    return fs_status(known ? status : kFsAccess);
}

int32_t fs_close_dir(uint32_t, uint32_t, uint32_t handle) {
    fs_remove_dir(int32_t(handle));
    return fs_status(kFsOk);
}

int32_t fs_make_dir(uint32_t, uint32_t, uint32_t path_address) {
    const std::string path = read_guest_cstring(path_address);
    return finish("FSMakeDir", path, make_dir(path));
}

int32_t fs_remove(uint32_t, uint32_t, uint32_t path_address) {
    const std::string path = read_guest_cstring(path_address);
    return finish("FSRemove", path, remove_path(path));
}

void fs_time_to_calendar_time(uint8_t* mem, uint32_t, uint32_t, uint32_t record) {
    require_guest_range("FSTimeToCalendarTime", record, kFsCalendarSize);
    std::memset(mem + record, 0, kFsCalendarSize);
}

}  // namespace tnrx::os
