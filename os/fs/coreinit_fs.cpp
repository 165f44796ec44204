#include "os/fs/coreinit_fs.h"

#include <cstring>

#include "os/fs/fs_handles.h"
#include "os/fs/fs_records.h"
#include "os/fs/fs_status.h"
#include "os/thread/guest_exit.h"
#include "os/common/hle_trivial.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kViewerErrorCode = 1503000;

void fs_add_client(GuestContext* ctx, uint8_t*) { fs_set_status(ctx, kFsOk); }

void fs_init_cmd_block(GuestContext* ctx, uint8_t* mem) {
    require_guest_range("FSInitCmdBlock", ctx->r[3], kFsCmdBlockSize);
    std::memset(mem + ctx->r[3], 0, kFsCmdBlockSize);
}

void fs_set_user_data(GuestContext* ctx, uint8_t* mem) {
    require_guest_range("FSSetUserData", ctx->r[3], kFsCmdBlockSize);
    store_u32(mem, ctx->r[3] + kFsUserDataOffset, ctx->r[4]);
}

void fs_get_user_data(GuestContext* ctx, uint8_t* mem) {
    require_guest_range("FSGetUserData", ctx->r[3], kFsCmdBlockSize);
    ctx->r[3] = load_u32(mem, ctx->r[3] + kFsUserDataOffset);
}

void fs_get_last_error(GuestContext* ctx, uint8_t*) { ctx->r[3] = uint32_t(fs_last_status()); }

void fs_get_last_error_code_for_viewer(GuestContext* ctx, uint8_t*) {
    ctx->r[3] = fs_last_status() != 0 ? kViewerErrorCode : 0;
}

constexpr HleHandler kHandlers[] = {
    {"coreinit.FSInit", hle_nop},
    {"coreinit.FSShutdown", hle_nop},
    {"coreinit.FSSetStateChangeNotification", hle_nop},
    {"coreinit.FSAddClient", fs_add_client},
    {"coreinit.FSDelClient", fs_add_client},
    {"coreinit.FSInitCmdBlock", fs_init_cmd_block},
    {"coreinit.FSGetCurrentCmdBlock", hle_return_zero},
    {"coreinit.FSSetUserData", fs_set_user_data},
    {"coreinit.FSGetUserData", fs_get_user_data},
    {"coreinit.FSGetLastError", fs_get_last_error},
    {"coreinit.FSGetLastErrorCodeForViewer", fs_get_last_error_code_for_viewer},
    {"coreinit.FSOpenFile", fs_open_file},
    {"coreinit.FSReadFile", fs_read_file},
    {"coreinit.FSReadFileWithPos", fs_read_file_with_pos},
    {"coreinit.FSWriteFile", fs_write_file},
    {"coreinit.FSSetPosFile", fs_set_pos_file},
    {"coreinit.FSGetStatFile", fs_get_stat_file},
    {"coreinit.FSFlushFile", fs_flush_file},
    {"coreinit.FSCloseFile", fs_close_file},
    {"coreinit.FSGetStat", fs_get_stat},
    {"coreinit.FSOpenDir", fs_open_dir},
    {"coreinit.FSReadDir", fs_read_dir},
    {"coreinit.FSCloseDir", fs_close_dir},
    {"coreinit.FSMakeDir", fs_make_dir},
    {"coreinit.FSRemove", fs_remove},
    {"coreinit.FSTimeToCalendarTime", fs_time_to_calendar_time},
};
static_assert(std::size(kHandlers) == 26);

}  // namespace

void register_coreinit_fs() {
    register_hle_table(kHandlers);
    // The run's immediate ends (exit limits, window close, a guest's exit) skip destructors:
    // save files still open then are written back first.
    add_process_end_hook(fs_write_back_open_files);
}

}  // namespace tnrx::os
