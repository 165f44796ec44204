/*
 * Binds the guest's FS calls to typed handlers through one table and answers the simple ones
 * itself: client setup, the command block and the error queries. These share the last status with
 * the file and folder handlers, which record it through fs_status for the queries to read back.
 * Registration also ties the write-back of open save files to the end of the process.
 */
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

// Also serves FSDelClient: no client is tracked, so both calls only set the last status to OK.
int32_t fs_add_client() { return fs_status(kFsOk); }

// FSInitCmdBlock and FSSetUserData leave r3 as it came (the block).
void fs_init_cmd_block(uint8_t* mem, uint32_t block) {
    // Must come before the memset, which writes straight to host memory at mem + block.
    require_guest_range("FSInitCmdBlock", block, kFsCmdBlockSize);
    std::memset(mem + block, 0, kFsCmdBlockSize);
}

void fs_set_user_data(uint8_t* mem, uint32_t block, uint32_t data) {
    // The whole block has to be in range, not just the word written, so a bad block pointer is
    // held to the same rule as in FSInitCmdBlock.
    require_guest_range("FSSetUserData", block, kFsCmdBlockSize);
    store_u32(mem, block + kFsUserDataOffset, data);
}

uint32_t fs_get_user_data(uint8_t* mem, uint32_t block) {
    require_guest_range("FSGetUserData", block, kFsCmdBlockSize);
    return load_u32(mem, block + kFsUserDataOffset);
}

// A successful FSReadFile or FSWriteFile leaves the last status alone, so an earlier failure can
// still show here.
int32_t fs_get_last_error() { return fs_last_status(); }

uint32_t fs_get_last_error_code_for_viewer() { return fs_last_status() != 0 ? kViewerErrorCode : 0; }

constexpr HleHandler kHandlers[] = {
    {"coreinit.FSInit", hle_nop},
    {"coreinit.FSShutdown", hle_nop},
    {"coreinit.FSSetStateChangeNotification", hle_nop},
    {"coreinit.FSAddClient", hle_fn<fs_add_client>},
    {"coreinit.FSDelClient", hle_fn<fs_add_client>},
    {"coreinit.FSInitCmdBlock", hle_fn<fs_init_cmd_block>},
    {"coreinit.FSGetCurrentCmdBlock", hle_return_zero},
    {"coreinit.FSSetUserData", hle_fn<fs_set_user_data>},
    {"coreinit.FSGetUserData", hle_fn<fs_get_user_data>},
    {"coreinit.FSGetLastError", hle_fn<fs_get_last_error>},
    {"coreinit.FSGetLastErrorCodeForViewer", hle_fn<fs_get_last_error_code_for_viewer>},
    {"coreinit.FSOpenFile", hle_fn<fs_open_file>},
    {"coreinit.FSReadFile", hle_fn<fs_read_file>},
    {"coreinit.FSReadFileWithPos", hle_fn<fs_read_file_with_pos>},
    {"coreinit.FSWriteFile", hle_fn<fs_write_file>},
    {"coreinit.FSSetPosFile", hle_fn<fs_set_pos_file>},
    {"coreinit.FSGetStatFile", hle_fn<fs_get_stat_file>},
    {"coreinit.FSFlushFile", hle_fn<fs_flush_file>},
    {"coreinit.FSCloseFile", hle_fn<fs_close_file>},
    {"coreinit.FSGetStat", hle_fn<fs_get_stat>},
    {"coreinit.FSOpenDir", hle_fn<fs_open_dir>},
    {"coreinit.FSReadDir", hle_fn<fs_read_dir>},
    {"coreinit.FSCloseDir", hle_fn<fs_close_dir>},
    {"coreinit.FSMakeDir", hle_fn<fs_make_dir>},
    {"coreinit.FSRemove", hle_fn<fs_remove>},
    {"coreinit.FSTimeToCalendarTime", hle_fn<fs_time_to_calendar_time>},
};
// Stops the build when a row is added or dropped without updating this count, which the header
// also states.
static_assert(std::size(kHandlers) == 26);

}  // namespace

void register_coreinit_fs() {
    register_hle_table(kHandlers);
    // The run's immediate ends (exit limits, window close, a guest's exit) skip destructors:
    // save files still open then are written back first.
    add_process_end_hook(fs_write_back_open_files);
}

}  // namespace tnrx::os
