/*
 * Gives the guest a consistent picture of a machine without a network, microphone or HID devices.
 * Tables map each module's exports to shared handlers that return a fixed success, failure or null
 * value, so guest code takes its own error paths. A few handlers return more specific values, and
 * two of them hand out text that registration first writes into guest memory. DMAECopyMem is the
 * exception: it does real work and is only registered here.
 */
#include "os/system/offline_stubs.h"

#include <atomic>
#include <cstring>
#include <span>
#include <string_view>

#include "os/common/hle_trivial.h"
#include "os/system/module_export.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_memory_base.h"

namespace tnrx::os {
namespace {

constexpr std::string_view kAddressText = "0.0.0.0";
constexpr std::string_view kErrorText = "network unavailable (offline)";
constexpr uint32_t kSocketLastError = 50;
constexpr uint32_t kAcLastErrorCode = 1159908;

// Guest addresses of the two texts. They are atomic because registration stores them and handlers
// on guest threads load them.
std::atomic<uint32_t> address_text{0};
std::atomic<uint32_t> error_text{0};

// The text with its terminating zero in a fresh block of the HLE object area.
uint32_t write_guest_text(std::string_view text) {
    const uint32_t address = alloc_hle_object(uint32_t(text.size() + 1), 4);
    std::memcpy(guest_memory_base + address, text.data(), text.size());
    // Written separately because a string_view's size does not include a terminating zero.
    guest_memory_base[address + text.size()] = 0;
    return address;
}

uint32_t socketlasterr() { return kSocketLastError; }
// Ignores the guest's argument and returns the same shared string each time, so the guest must not
// modify it. No allocation happens per call.
uint32_t inet_ntoa() { return offline_address_text(); }
// The error number is not examined: each code yields the same message.
uint32_t curl_easy_strerror() { return offline_error_text(); }

// The unnamed parameter holds the place of the config id, so that out comes from the argument
// after it. The answer is a single zero byte, and a null out is skipped while the call still
// returns 0.
uint32_t IsConfigExisting(uint8_t* mem, uint32_t, uint32_t out) {
    if (out != 0) mem[out] = 0;
    return 0;
}

// The call itself succeeds with 0; the error code travels through out.
uint32_t GetLastErrorCode(uint8_t* mem, uint32_t out) {
    store_out(mem, "nn_ac.GetLastErrorCode", out, kAcLastErrorCode);
    return 0;
}

// Setup and client registration succeed, so start-up code carries on, while transfers and device
// settings fail with -1.
const ModuleExport kNsyshid[] = {
    {"HIDSetup", hle_return_zero},          {"HIDTeardown", hle_return_zero},
    {"HIDAddClient", hle_return_zero},      {"HIDDelClient", hle_return_zero},
    {"HIDGetIdle", hle_return_minus_one},   {"HIDRead", hle_return_minus_one},
    {"HIDSetIdle", hle_return_minus_one},   {"HIDSetProtocol", hle_return_minus_one},
    {"HIDSetReport", hle_return_minus_one},
};

// Even MICInit and MICOpen fail, so the guest never obtains a microphone to read from. The USB
// table below follows the same rule.
const ModuleExport kMic[] = {
    {"MICClose", hle_return_minus_one},     {"MICGetState", hle_return_minus_one},
    {"MICGetStatus", hle_return_minus_one}, {"MICInit", hle_return_minus_one},
    {"MICOpen", hle_return_minus_one},      {"MICSetDataConsumed", hle_return_minus_one},
    {"MICSetState", hle_return_minus_one},  {"MICUninit", hle_return_minus_one},
};

const ModuleExport kUsbMic[] = {
    {"USBMICClose", hle_return_minus_one},     {"USBMICGetState", hle_return_minus_one},
    {"USBMICGetStatus", hle_return_minus_one}, {"USBMICInit", hle_return_minus_one},
    {"USBMICOpen", hle_return_minus_one},      {"USBMICSetDataConsumed", hle_return_minus_one},
    {"USBMICSetState", hle_return_minus_one},  {"USBMICStart", hle_return_minus_one},
    {"USBMICStop", hle_return_minus_one},
};

// DMAEWaitDone can report completion at once, because DMAECopyMem has finished the copy before it
// returns its time stamp.
const ModuleExport kDmae[] = {
    {"DMAECopyMem", hle_fn<DMAECopyMem>},
    {"DMAEWaitDone", hle_return_one},
};

// Library start-up and shutdown succeed, but socket itself returns -1, so the guest never holds a
// descriptor. Calls that use one fail with -1 too. gethostbyname returns null and inet_pton
// returns 0, which are their own ways of reporting that nothing was resolved or parsed.
const ModuleExport kNsysnet[] = {
    {"socket_lib_init", hle_return_zero},
    {"socket_lib_finish", hle_return_zero},
    {"set_resolver_allocator", hle_return_zero},
    {"NSSLInit", hle_return_zero},
    {"NSSLFinish", hle_return_zero},
    {"socket", hle_return_minus_one},
    {"bind", hle_return_minus_one},
    {"connect", hle_return_minus_one},
    {"recv", hle_return_minus_one},
    {"recvfrom", hle_return_minus_one},
    {"select", hle_return_minus_one},
    {"send", hle_return_minus_one},
    {"sendto", hle_return_minus_one},
    {"setsockopt", hle_return_minus_one},
    {"shutdown", hle_return_minus_one},
    {"socketclose", hle_return_minus_one},
    {"getsockname", hle_return_minus_one},
    {"NSSLCreateContext", hle_return_minus_one},
    {"NSSLDestroyContext", hle_return_minus_one},
    {"NSSLAddServerPKI", hle_return_minus_one},
    {"NSSLAddServerPKIGroups", hle_return_minus_one},
    // A big-endian guest already has network byte order: r3 comes back unchanged.
    {"htonl", hle_nop},
    {"htons", hle_nop},
    {"ntohl", hle_nop},
    {"ntohs", hle_nop},
    {"socketlasterr", hle_fn<socketlasterr>},
    {"gethostbyname", hle_return_zero},
    {"inet_pton", hle_return_zero},
    {"inet_ntoa", hle_fn<inet_ntoa>},
};

// Calls fall into three groups. Global set-up and clean-up return 0. Calls that create a handle or
// list also return 0, but there it is a null pointer, which libcurl callers must treat as failure.
// Calls that work on a handle return the curl error, whose text the guest can fetch through
// curl_easy_strerror.
const ModuleExport kNlibcurl[] = {
    {"curl_global_init", hle_return_zero},
    {"curl_global_init_mem", hle_return_zero},
    {"curl_global_cleanup", hle_return_zero},
    {"curl_easy_cleanup", hle_return_zero},
    {"curl_easy_reset", hle_return_zero},
    {"curl_multi_cleanup", hle_return_zero},
    {"curl_share_cleanup", hle_return_zero},
    {"curl_slist_free_all", hle_return_zero},
    {"curl_easy_init", hle_return_zero},
    {"curl_multi_init", hle_return_zero},
    {"curl_share_init", hle_return_zero},
    {"curl_slist_append", hle_return_zero},
    {"curl_multi_info_read", hle_return_zero},
    {"curl_easy_perform", hle_return_curl_error},
    {"curl_easy_setopt", hle_return_curl_error},
    {"curl_easy_getinfo", hle_return_curl_error},
    {"curl_easy_pause", hle_return_curl_error},
    {"curl_multi_add_handle", hle_return_curl_error},
    {"curl_multi_remove_handle", hle_return_curl_error},
    {"curl_multi_perform", hle_return_curl_error},
    {"curl_multi_fdset", hle_return_curl_error},
    {"curl_multi_timeout", hle_return_curl_error},
    {"curl_share_setopt", hle_return_curl_error},
    {"curl_easy_strerror", hle_fn<curl_easy_strerror>},
};

// Initialising succeeds but Connect fails, and the address and interface queries fail with it.
// IsApplicationConnected answers through its output byte, which is set to zero, so the guest reads
// "not connected" rather than an error.
const ModuleExport kNnAc[] = {
    {"Initialize__Q2_2nn2acFv", hle_return_zero},
    {"Finalize__Q2_2nn2acFv", hle_return_zero},
    {"Close__Q2_2nn2acFv", hle_return_zero},
    {"Connect__Q2_2nn2acFv", hle_return_network_error},
    {"GetAssignedAddress__Q2_2nn2acFPUl", hle_return_network_error},
    {"GetAssignedSubnet__Q2_2nn2acFPUl", hle_return_network_error},
    {"GetMacAddress__Q2_2nn2acFPQ3_2nn2ac10MacAddress", hle_return_network_error},
    {"GetNetworkInterface__Q2_2nn2acFPC16netconf_profile_", hle_return_network_error},
    {"ReadConfig__Q2_2nn2acFQ3_2nn2ac11ConfigIdNumP16netconf_profile_", hle_return_network_error},
    {"IsApplicationConnected__Q2_2nn2acFPb", hle_store_zero_byte},
    {"IsConfigExisting__Q2_2nn2acFQ3_2nn2ac11ConfigIdNumPb", hle_fn<IsConfigExisting>},
    {"GetStartupId__Q2_2nn2acFPQ3_2nn2ac11ConfigIdNum", hle_store_zero_word},
    {"GetLastErrorCode__Q2_2nn2acFPUi", hle_fn<GetLastErrorCode>},
};

// Suspending and resuming daemons succeeds without effect, and both return the same 0.
const ModuleExport kNnNdm[] = {
    {"EnableConcurrentConnection__Q2_2nn3ndmFv", hle_return_zero},
    {"Finalize__Q2_2nn3ndmFv", hle_return_zero},
    {"Initialize__Q2_2nn3ndmFv", hle_return_zero},
    {"ResumeDaemons__Q2_2nn3ndmFUi", hle_return_zero},
    {"SuspendDaemons__Q2_2nn3ndmFUi", hle_return_zero},
};

// Both calls fail, so the guest gets no network time and nothing to convert.
const ModuleExport kNnAcp[] = {
    {"ACPGetNetworkTime", hle_return_minus_one},
    {"ACPConvertNetworkTimeToOSCalendarTime", hle_return_minus_one},
};

// Reports success without launching anything; the guest simply keeps running.
const ModuleExport kSysapp[] = {
    {"SYSLaunchSettings", hle_return_zero},
    {"SYSLaunchAccount", hle_return_zero},
};

// Names only, because the whole module shares one handler that returns the network error,
// Initialize and Finalize included. An export that needs another result cannot be expressed here
// and would need a ModuleExport table.
const char* const kNnUds[] = {
    "AddOutsideClient__Q3_2nn3uds4CafeFRQ4_2nn3uds4Cafe24NodeInformationForBridge",
    "AllowToConnect__Q3_2nn3uds4CafeFv",
    "AttachForBridge__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe18EndpointDescriptor",
    "Attach__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe18EndpointDescriptorUsUcUi",
    "CreateBridgeNetwork__Q3_2nn3uds4CafeFPCQ4_2nn3uds4Cafe24BridgeNetworkInformationUc",
    "CreateEndpoint__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe18EndpointDescriptor",
    "CreateLocalCommunicationId__Q3_2nn3uds4CafeFUib",
    "CreateNetwork__Q3_2nn3uds4CafeFUcT1UiPCcT3T1",
    "DeleteOutsideClient__Q3_2nn3uds4CafeFUs",
    "DestroyBridgeNetwork__Q3_2nn3uds4CafeFv",
    "DestroyEndpoint__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe18EndpointDescriptor",
    "DestroyNetwork__Q3_2nn3uds4CafeFv",
    "DisallowToConnect__Q3_2nn3uds4CafeFb",
    "EjectClient__Q3_2nn3uds4CafeFUs",
    "Finalize__Q3_2nn3uds4CafeFv",
    "GetApplicationDataFromBeacon__Q3_2nn3uds4CafeFPvPUiUi",
    "GetConnectionStatusForBridge__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe25ConnectionStatusForBridge",
    "GetConnectionStatus__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe16ConnectionStatus",
    "GetNodeInformationForBridge__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe24NodeInformationForBridgeUs",
    "GetNodeInformation__Q3_2nn3uds4CafeFPQ4_2nn3uds4Cafe15NodeInformationUs",
    "Initialize__Q3_2nn3uds4CafeFPvUi",
    "PollStateChange__Q3_2nn3uds4CafeFUc",
    "ReceiveBridgedPacket__Q3_2nn3uds4CafeFRCQ4_2nn3uds4Cafe18EndpointDescriptorPvPUiPUsT4PUcUiUc",
    "ReceiveFrom__Q3_2nn3uds4CafeFRCQ4_2nn3uds4Cafe18EndpointDescriptorPvPUiPUsUiUc",
    "SendBridgedPacket__Q3_2nn3uds4CafeFQ4_2nn3uds4Cafe18EndpointDescriptorPCvUiUsT4UcT6",
    "SendTo__Q3_2nn3uds4CafeFRCQ4_2nn3uds4Cafe18EndpointDescriptorPCvUiUsUcT5",
    "SetApplicationDataToBeacon__Q3_2nn3uds4CafeFPCvUi",
};

// Pairs a module name with its table. The span does not own the rows; it stays valid because the
// tables have static storage.
struct OfflineModule {
    const char* module;
    std::span<const ModuleExport> exports;
};
// The span takes its length from each array, so tables may differ in size. A new table is
// registered only once it has a row here; nn_uds is handled separately, since its list holds names
// without handlers.
const OfflineModule kOfflineModules[] = {
    {"nsyshid", kNsyshid}, {"mic", kMic},           {"usb_mic", kUsbMic}, {"dmae", kDmae},
    {"nsysnet", kNsysnet}, {"nlibcurl", kNlibcurl}, {"nn_ac", kNnAc},     {"nn_ndm", kNnNdm},
    {"nn_acp", kNnAcp},    {"sysapp", kSysapp},
};

}  // namespace

// Returns 0 until registration has stored the address. The acquire load pairs with the release
// store there, so a thread that sees the address also sees the text behind it.
uint32_t offline_address_text() { return address_text.load(std::memory_order_acquire); }
uint32_t offline_error_text() { return error_text.load(std::memory_order_acquire); }

void register_offline_stubs() {
    // Both texts are written and published before any handler is registered, so inet_ntoa and
    // curl_easy_strerror cannot be reached through these tables while their addresses are still 0.
    // Each call of this function allocates fresh blocks, so it is meant to run once.
    address_text.store(write_guest_text(kAddressText), std::memory_order_release);
    error_text.store(write_guest_text(kErrorText), std::memory_order_release);
    for (const OfflineModule& m : kOfflineModules) register_module_exports(m.module, m.exports);
    for (const char* name : kNnUds) register_module_export("nn_uds", name, hle_return_network_error);
}

}  // namespace tnrx::os
