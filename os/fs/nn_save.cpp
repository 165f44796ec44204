#include "os/fs/nn_save.h"

#include <cstring>
#include <mutex>
#include <system_error>

#include "fs/host_case.h"
#include "fs/overlay_fs.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "os/fs/fs_state.h"
#include "os/fs/save_file.h"
#include "runtime/hle/fatal.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

constexpr uint64_t kFreeSpace = 0x0000000004000000;  // 64 MiB

uint32_t g_path_buffer = 0;

// Held from building a path until the FS call that uses it returns: the buffer is one
// for the process, and two threads saving at once must not swap each other's paths.
std::mutex& save_path_lock() { return fs_state().save_path_mutex; }

// Raw: moves the arguments after the path down by one register and calls the FS handler
// with the built path in r5, on the caller's record.
template <unsigned kLastArg>
void forward(GuestContext* ctx, uint8_t* mem, const char* fs_call) {
    std::lock_guard lock(save_path_lock());
    ctx->r[5] = build_save_path(ctx->r[5], ctx->r[6]);
    for (unsigned r = 6; r < kLastArg; ++r) ctx->r[r] = ctx->r[r + 1];
    GuestFn fn = find_hle(fs_call);
    if (!fn) fatal_missing_hle(fs_call);
    fn(ctx, mem);
}

void save_open_file(GuestContext* ctx, uint8_t* mem) { forward<9>(ctx, mem, "coreinit.FSOpenFile"); }
void save_get_stat(GuestContext* ctx, uint8_t* mem) { forward<8>(ctx, mem, "coreinit.FSGetStat"); }
void save_make_dir(GuestContext* ctx, uint8_t* mem) { forward<7>(ctx, mem, "coreinit.FSMakeDir"); }
void save_remove(GuestContext* ctx, uint8_t* mem) { forward<7>(ctx, mem, "coreinit.FSRemove"); }

uint32_t save_init_save_dir(uint32_t slot) {
    const tnrx::fs::OverlayFs* tfs = hle_state()->title_fs;
    if (tfs) {
        if (auto host = tfs->host_target(save_slot_folder(slot))) {
            // The game goes on either way; a slot folder that cannot be made is told, or
            // every save after it would fail unseen.
            const tnrx::platform::WriteError made = tnrx::platform::make_folders(*host);
            tnrx::fs::forget_host_listings(host->parent_path());
            tnrx::fs::forget_host_listings(*host);
            if (made) report_save_folder_failure(made);
        }
    }
    return 0;
}

uint32_t save_get_free_space_size(uint8_t* mem, uint32_t, uint32_t, uint32_t, uint32_t out) {
    if (out != 0) {
        require_guest_range("SAVEGetFreeSpaceSize", out, 8);
        store_u32(mem, out, uint32_t(kFreeSpace >> 32));
        store_u32(mem, out + 4, uint32_t(kFreeSpace));
    }
    return 0;
}

constexpr HleHandler kHandlers[] = {
    {"nn_save.SAVEInit", hle_return_zero},
    {"nn_save.SAVEShutdown", hle_nop},
    {"nn_save.SAVEInitSaveDir", hle_fn<save_init_save_dir>},
    {"nn_save.SAVEOpenFile", save_open_file},
    {"nn_save.SAVEGetStat", save_get_stat},
    {"nn_save.SAVEMakeDir", save_make_dir},
    {"nn_save.SAVERemove", save_remove},
    {"nn_save.SAVEGetFreeSpaceSize", hle_fn<save_get_free_space_size>},
    {"nn_save.SAVEFlushQuota", hle_return_zero},
    {"proc_ui.ProcUIInit", hle_nop},
    {"proc_ui.ProcUIShutdown", hle_nop},
    {"proc_ui.ProcUIRegisterCallback", hle_nop},
    {"proc_ui.ProcUISetMEM1Storage", hle_nop},
    {"proc_ui.ProcUISetBucketStorage", hle_nop},
    {"proc_ui.ProcUIDrawDoneRelease", hle_nop},
    {"proc_ui.ProcUIProcessMessages", hle_return_zero},
};

}  // namespace

const char* save_slot_folder(uint32_t slot) {
    return slot == kCommonSaveSlot ? "/vol/save/common" : "/vol/save/80000001";
}

uint32_t build_save_path(uint32_t slot, uint32_t guest_path) {
    std::string path = save_slot_folder(slot);
    const std::string rest = read_guest_cstring(guest_path, kSavePathBufferSize);
    if (!rest.empty() && rest[0] != '/') path += '/';
    path += rest;
    uint8_t* buffer = guest_memory_base + g_path_buffer;
    const size_t n = std::min<size_t>(path.size(), kSavePathBufferSize - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    buffer[kSavePathBufferSize - 1] = 0;
    return g_path_buffer;
}

void register_nn_save() {
    g_path_buffer = alloc_hle_object(kSavePathBufferSize, 4);
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os
