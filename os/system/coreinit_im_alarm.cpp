/*
 * Binds coreinit names to handlers that adapt guest calls to the alarm and IPC pool code. The
 * handlers keep no state of their own: they check or fill guest memory where a call has an output,
 * and pass the rest on. Names without real behaviour are bound to shared constant-return handlers.
 */
#include "os/system/coreinit_im_alarm.h"

#include "os/common/hle_trivial.h"
#include "os/system/guest_alarm.h"
#include "os/system/ipc_buf_pool.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kAlarmTag = 0x614C724D;  // "aLrM"

uint32_t IM_GetParameter(uint8_t* mem, uint32_t, uint32_t, uint32_t, uint32_t out) {
    store_out(mem, "IM_GetParameter", out, 0);
    return 0;
}

// r3 is left as it came (the pool's address).
void IPCBufPoolCreate(uint8_t* mem, uint32_t address, uint32_t size, uint32_t message_size,
                      uint32_t count_out) {
    // The pool is keyed by its buffer address, so the unchanged r3 already serves as the handle
    // for IPCBufPoolAllocate.
    const uint32_t count = create_ipc_pool(address, size, message_size);
    store_out(mem, "IPCBufPoolCreate", count_out, count);
}

uint32_t IPCBufPoolAllocate(uint32_t pool, uint32_t size) { return allocate_from_ipc_pool(pool, size); }

void OSCreateAlarm(uint8_t* mem, uint32_t alarm) {
    // Checked first, so that a bad address is caught before a record is created for it.
    require_guest_range("OSCreateAlarm", alarm, 4);
    reset_alarm(alarm);
    store_u32(mem, alarm, kAlarmTag);
}

bool OSSetAlarm(uint32_t alarm, uint64_t ticks, uint32_t callback) {
    set_alarm(alarm, ticks, callback);
    return true;
}

// Reports success even when the alarm was not armed or had never been created.
bool OSCancelAlarm(uint32_t alarm) {
    cancel_alarm(alarm);
    return true;
}

void OSCancelAlarms(uint32_t tag) { cancel_alarms(tag); }

void OSSetAlarmUserData(uint32_t alarm, uint32_t data) { set_alarm_user_data(alarm, data); }

uint32_t OSGetAlarmUserData(uint32_t alarm) { return alarm_user_data(alarm); }

// IPCBufPoolFree leaves the pool untouched, since blocks are reused only when the pool's cursor
// wraps round.
const HleHandler kImAlarmHandlers[] = {
    {"coreinit.IM_Open", hle_return_one},
    {"coreinit.IM_Close", hle_return_zero},
    {"coreinit.IM_GetParameter", hle_fn<IM_GetParameter>},
    {"coreinit.IM_SetDeviceState", hle_return_zero},
    {"coreinit.IMDisableDim", hle_return_zero},
    {"coreinit.IMEnableDim", hle_return_zero},
    {"coreinit.IMIsDimEnabled", hle_store_zero_word},
    {"coreinit.IPCBufPoolCreate", hle_fn<IPCBufPoolCreate>},
    {"coreinit.IPCBufPoolAllocate", hle_fn<IPCBufPoolAllocate>},
    {"coreinit.IPCBufPoolFree", hle_return_zero},
    {"coreinit.OSSendAppSwitchRequest", hle_return_zero},
    {"coreinit.OSCreateAlarm", hle_fn<OSCreateAlarm>},
    {"coreinit.OSSetAlarm", hle_fn<OSSetAlarm>},
    {"coreinit.OSCancelAlarm", hle_fn<OSCancelAlarm>},
    {"coreinit.OSCancelAlarms", hle_fn<OSCancelAlarms>},
    {"coreinit.OSSetAlarmUserData", hle_fn<OSSetAlarmUserData>},
    {"coreinit.OSGetAlarmUserData", hle_fn<OSGetAlarmUserData>},
};

}  // namespace

void register_coreinit_im_alarm() {
    // Must come before the handlers are registered: alarm handlers receive this block's address in
    // r4, and it is 0 until then.
    init_alarm_context();
    register_hle_table(kImAlarmHandlers);
}

}  // namespace tnrx::os
