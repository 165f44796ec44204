#include "os/system/nn_act.h"

#include <cstring>

#include "os/common/hle_trivial.h"
#include "os/system/module_export.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kMiiRecordSize = 96;
constexpr uint32_t kActErrorCode = 1022500;

void IsSlotOccupied(GuestContext* ctx, uint8_t*) { ctx->r[3] = ctx->r[3] == kAccountSlot ? 1 : 0; }

void GetPersistentId(GuestContext* ctx, uint8_t*) { ctx->r[3] = kPersistentId; }

void GetTransferableId(GuestContext* ctx, uint8_t*) {
    ctx->r[3] = 0;
    ctx->r[4] = kTransferableIdLow;
}

void GetMii(GuestContext* ctx, uint8_t* mem) {
    const uint32_t record = ctx->r[3];
    if (record != 0) {
        require_guest_range("nn_act.GetMii", record, kMiiRecordSize);
        std::memset(mem + record, 0, kMiiRecordSize);
    }
    ctx->r[3] = 0;
}

void GetErrorCode(GuestContext* ctx, uint8_t*) { ctx->r[3] = kActErrorCode; }

const ModuleExport kNnActExports[] = {
    {"Initialize__Q2_2nn3actFv", hle_return_zero},
    {"Finalize__Q2_2nn3actFv", hle_return_zero},
    {"GetSlotNo__Q2_2nn3actFv", hle_return_one},
    {"GetNumOfAccounts__Q2_2nn3actFv", hle_return_one},
    {"IsSlotOccupied__Q2_2nn3actFUc", IsSlotOccupied},
    {"GetPersistentId__Q2_2nn3actFv", GetPersistentId},
    {"GetPrincipalId__Q2_2nn3actFv", hle_return_zero},
    {"GetPrincipalIdEx__Q2_2nn3actFPUiUc", hle_store_zero_word},
    {"HasNfsAccount__Q2_2nn3actFv", hle_return_zero},
    {"GetAccountId__Q2_2nn3actFPc", hle_store_zero_byte},
    {"GetTransferableId__Q2_2nn3actFUi", GetTransferableId},
    {"GetMii__Q2_2nn3actFP12FFLStoreData", GetMii},
    {"GetErrorCode__Q2_2nn3actFRCQ2_2nn6Result", GetErrorCode},
    {"GetNfsPasswordEx__Q2_2nn3actFPcUc", hle_return_network_error},
    {"GetHostServerSettings__Q2_2nn3actFP11ACTNnasTypeP10ACTNfsTypePUcUc", hle_return_network_error},
    {"AcquireNexServiceToken__Q2_2nn3actFP26ACTNexAuthenticationResultUi", hle_return_network_error},
    {"AcquireIndependentServiceToken__Q2_2nn3actFPcPCc", hle_return_network_error},
};

}  // namespace

void register_nn_act_export(const char* mangled_name, GuestFn fn) {
    register_module_export("nn_act", mangled_name, fn);
}

void register_nn_act() {
    for (const ModuleExport& e : kNnActExports) register_nn_act_export(e.name, e.fn);
}

}  // namespace tnrx::os
