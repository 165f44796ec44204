#include "os/system/coreinit_im_alarm.h"

#include "os/common/hle_trivial.h"
#include "os/system/guest_alarm.h"
#include "os/system/ipc_buf_pool.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kAlarmTag = 0x614C724D;  // "aLrM"

void IM_GetParameter(GuestContext* ctx, uint8_t* mem) {
    store_out(mem, "IM_GetParameter", ctx->r[6], 0);
    ctx->r[3] = 0;
}

void IPCBufPoolCreate(GuestContext* ctx, uint8_t* mem) {
    const uint32_t count = create_ipc_pool(ctx->r[3], ctx->r[4], ctx->r[5]);
    store_out(mem, "IPCBufPoolCreate", ctx->r[6], count);
}

void IPCBufPoolAllocate(GuestContext* ctx, uint8_t*) {
    ctx->r[3] = allocate_from_ipc_pool(ctx->r[3], ctx->r[4]);
}

void OSCreateAlarm(GuestContext* ctx, uint8_t* mem) {
    const uint32_t alarm = ctx->r[3];
    require_guest_range("OSCreateAlarm", alarm, 4);
    reset_alarm(alarm);
    store_u32(mem, alarm, kAlarmTag);
}

void OSSetAlarm(GuestContext* ctx, uint8_t*) {
    const uint64_t ticks = uint64_t(ctx->r[5]) << 32 | ctx->r[6];
    set_alarm(ctx->r[3], ticks, ctx->r[7]);
    ctx->r[3] = 1;
}

void OSCancelAlarm(GuestContext* ctx, uint8_t*) {
    cancel_alarm(ctx->r[3]);
    ctx->r[3] = 1;
}

void OSCancelAlarms(GuestContext* ctx, uint8_t*) { cancel_alarms(ctx->r[3]); }

void OSSetAlarmUserData(GuestContext* ctx, uint8_t*) { set_alarm_user_data(ctx->r[3], ctx->r[4]); }

void OSGetAlarmUserData(GuestContext* ctx, uint8_t*) { ctx->r[3] = alarm_user_data(ctx->r[3]); }

const HleHandler kImAlarmHandlers[] = {
    {"coreinit.IM_Open", hle_return_one},
    {"coreinit.IM_Close", hle_return_zero},
    {"coreinit.IM_GetParameter", IM_GetParameter},
    {"coreinit.IM_SetDeviceState", hle_return_zero},
    {"coreinit.IMDisableDim", hle_return_zero},
    {"coreinit.IMEnableDim", hle_return_zero},
    {"coreinit.IMIsDimEnabled", hle_store_zero_word},
    {"coreinit.IPCBufPoolCreate", IPCBufPoolCreate},
    {"coreinit.IPCBufPoolAllocate", IPCBufPoolAllocate},
    {"coreinit.IPCBufPoolFree", hle_return_zero},
    {"coreinit.OSSendAppSwitchRequest", hle_return_zero},
    {"coreinit.OSCreateAlarm", OSCreateAlarm},
    {"coreinit.OSSetAlarm", OSSetAlarm},
    {"coreinit.OSCancelAlarm", OSCancelAlarm},
    {"coreinit.OSCancelAlarms", OSCancelAlarms},
    {"coreinit.OSSetAlarmUserData", OSSetAlarmUserData},
    {"coreinit.OSGetAlarmUserData", OSGetAlarmUserData},
};

}  // namespace

void register_coreinit_im_alarm() {
    init_alarm_context();
    register_hle_table(kImAlarmHandlers);
}

}  // namespace tnrx::os
