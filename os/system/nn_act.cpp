/*
 * Answers account queries for a console with a single local account and no network account. Most
 * answers are constants; GetMii also clears a guest record. The table pairs each mangled name with
 * its handler, and registration adds the module prefix.
 */
#include "os/system/nn_act.h"

#include <cstring>

#include "os/common/hle_trivial.h"
#include "os/system/module_export.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kMiiRecordSize = 96;
constexpr uint32_t kActErrorCode = 1022500;

bool IsSlotOccupied(uint32_t slot) { return slot == kAccountSlot; }

uint32_t GetPersistentId() { return kPersistentId; }

// Returned as 64 bits with a zero high word, so the guest receives 0x00000000544E5258.
uint64_t GetTransferableId() { return kTransferableIdLow; }

uint32_t GetMii(uint8_t* mem, uint32_t record) {
    // A null record is skipped and the call still reports success; otherwise the whole 96-byte
    // range is checked before it is cleared.
    if (record != 0) {
        require_guest_range("nn_act.GetMii", record, kMiiRecordSize);
        std::memset(mem + record, 0, kMiiRecordSize);
    }
    return 0;
}

// The guest's Result argument is not read, so the code is the same for any failure.
uint32_t GetErrorCode() { return kActErrorCode; }

// GetSlotNo returns 1, which must stay equal to kAccountSlot, the one slot that IsSlotOccupied
// accepts.
const ModuleExport kNnActExports[] = {
    {"Initialize__Q2_2nn3actFv", hle_return_zero},
    {"Finalize__Q2_2nn3actFv", hle_return_zero},
    {"GetSlotNo__Q2_2nn3actFv", hle_return_one},
    {"GetNumOfAccounts__Q2_2nn3actFv", hle_return_one},
    {"IsSlotOccupied__Q2_2nn3actFUc", hle_fn<IsSlotOccupied>},
    {"GetPersistentId__Q2_2nn3actFv", hle_fn<GetPersistentId>},
    {"GetPrincipalId__Q2_2nn3actFv", hle_return_zero},
    {"GetPrincipalIdEx__Q2_2nn3actFPUiUc", hle_store_zero_word},
    {"HasNfsAccount__Q2_2nn3actFv", hle_return_zero},
    {"GetAccountId__Q2_2nn3actFPc", hle_store_zero_byte},
    {"GetTransferableId__Q2_2nn3actFUi", hle_fn<GetTransferableId>},
    {"GetMii__Q2_2nn3actFP12FFLStoreData", hle_fn<GetMii>},
    {"GetErrorCode__Q2_2nn3actFRCQ2_2nn6Result", hle_fn<GetErrorCode>},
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
