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
#include "os/fs/save_file.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

namespace stdfs = std::filesystem;

const tnrx::fs::OverlayFs* title_fs() { return hle_state()->title_fs; }

void finish(GuestContext* ctx, const char* call, const std::string& path, int32_t status) {
    fs_set_status(ctx, status);
    fs_trace(call, path, status);
}

int32_t get_stat(const std::string& path, uint8_t* mem, uint32_t record) {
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
    // The temporary file of a write-back (or one a killed write left) is not the game's.
    std::erase_if(dir->entries, [](const tnrx::fs::TreeEntry& e) { return !e.is_dir && is_save_leftover(e.name); });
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
    stdfs::create_directories(*host, ec);
    tnrx::fs::forget_host_listings(*host);
    return ec ? kFsAccess : kFsOk;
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

void fs_get_stat(GuestContext* ctx, uint8_t* mem) {
    const std::string path = read_guest_cstring(ctx->r[5]);
    finish(ctx, "FSGetStat", path, get_stat(path, mem, ctx->r[6]));
}

void fs_open_dir(GuestContext* ctx, uint8_t* mem) {
    const std::string path = read_guest_cstring(ctx->r[5]);
    finish(ctx, "FSOpenDir", path, open_dir(path, mem, ctx->r[6]));
}

void fs_read_dir(GuestContext* ctx, uint8_t* mem) {
    const uint32_t entry = ctx->r[6];
    int32_t status = kFsEndOfDir;
    const bool known = fs_with_dir(int32_t(ctx->r[5]), [&](FsDir& dir) {
        if (dir.next >= dir.entries.size()) return;
        const tnrx::fs::TreeEntry& e = dir.entries[dir.next];
        require_guest_range("FSReadDir", entry, kFsDirEntrySize);
        write_fs_dir_entry(mem, entry, e.is_dir, e.size, e.name);
        ++dir.next;
        status = kFsOk;
    });
    fs_set_status(ctx, known ? status : kFsAccess);
}

void fs_close_dir(GuestContext* ctx, uint8_t*) {
    fs_remove_dir(int32_t(ctx->r[5]));
    fs_set_status(ctx, kFsOk);
}

void fs_make_dir(GuestContext* ctx, uint8_t*) {
    const std::string path = read_guest_cstring(ctx->r[5]);
    finish(ctx, "FSMakeDir", path, make_dir(path));
}

void fs_remove(GuestContext* ctx, uint8_t*) {
    const std::string path = read_guest_cstring(ctx->r[5]);
    finish(ctx, "FSRemove", path, remove_path(path));
}

void fs_time_to_calendar_time(GuestContext* ctx, uint8_t* mem) {
    require_guest_range("FSTimeToCalendarTime", ctx->r[5], kFsCalendarSize);
    std::memset(mem + ctx->r[5], 0, kFsCalendarSize);
}

}  // namespace tnrx::os
