// Offline stubs: every name with its shared handler, the handlers of their own, and
// DMAECopyMem's copies, swap modes, time stamp and range checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/common/hle_trivial.h"
#include "os/system/offline_stubs.h"
#include "os/system/system_state.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using namespace tnrx::os;

// Calls the offline handlers by their full import name and checks registers and guest memory
// afterwards. A table first compares each listed name with the function it must resolve to, which
// covers the plain answers without calling them; the remaining tests call handlers that compute or
// store something. The DMA tests share one time stamp that advances with each copy, so SetUp
// renews the module to make the count independent of test order. Range errors end the process and
// are therefore checked in child processes.
constexpr uint32_t kSrc = kScratch + 0x1000;
constexpr uint32_t kDst = kScratch + 0x2000;

class OfflineStubs : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        tnrx::os::offline_module.renew();  // the DMA time stamp from 0
        static bool registered = [] {
            register_offline_stubs();
            return true;
        }();
        (void)registered;
    }
    // Returns the whole context rather than r3 alone, because DMAECopyMem also answers in r4.
    // Arguments left out are passed as 0.
    static GuestContext call(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0,
                             uint32_t r6 = 0) {
        return tnrx::test::HleCall{}.context(name, r3, r4, r5, r6);
    }
};

// One group of imports that must all resolve to the same function. A module may appear in several
// rows, one for each handler its names share.
struct Shared {
    const char* module;
    GuestFn fn;
    std::vector<const char*> names;
};

TEST_F(OfflineStubs, EveryNameHasItsSharedHandler) {
    const Shared table[] = {
        {"nsyshid", hle_return_zero, {"HIDSetup", "HIDTeardown", "HIDAddClient", "HIDDelClient"}},
        {"nsyshid",
         hle_return_minus_one,
         {"HIDGetIdle", "HIDRead", "HIDSetIdle", "HIDSetProtocol", "HIDSetReport"}},
        {"mic",
         hle_return_minus_one,
         {"MICClose", "MICGetState", "MICGetStatus", "MICInit", "MICOpen", "MICSetDataConsumed",
          "MICSetState", "MICUninit"}},
        {"usb_mic",
         hle_return_minus_one,
         {"USBMICClose", "USBMICGetState", "USBMICGetStatus", "USBMICInit", "USBMICOpen",
          "USBMICSetDataConsumed", "USBMICSetState", "USBMICStart", "USBMICStop"}},
        {"dmae", hle_return_one, {"DMAEWaitDone"}},
        {"nsysnet",
         hle_return_zero,
         {"socket_lib_init", "socket_lib_finish", "set_resolver_allocator", "NSSLInit", "NSSLFinish",
          "gethostbyname", "inet_pton"}},
        {"nsysnet",
         hle_return_minus_one,
         {"socket", "bind", "connect", "recv", "recvfrom", "select", "send", "sendto", "setsockopt",
          "shutdown", "socketclose", "getsockname", "NSSLCreateContext", "NSSLDestroyContext",
          "NSSLAddServerPKI", "NSSLAddServerPKIGroups"}},
        {"nsysnet", hle_nop, {"htonl", "htons", "ntohl", "ntohs"}},
        {"nlibcurl",
         hle_return_zero,
         {"curl_global_init", "curl_global_init_mem", "curl_global_cleanup", "curl_easy_cleanup",
          "curl_easy_reset", "curl_multi_cleanup", "curl_share_cleanup", "curl_slist_free_all",
          "curl_easy_init", "curl_multi_init", "curl_share_init", "curl_slist_append",
          "curl_multi_info_read"}},
        {"nlibcurl",
         hle_return_curl_error,
         {"curl_easy_perform", "curl_easy_setopt", "curl_easy_getinfo", "curl_easy_pause",
          "curl_multi_add_handle", "curl_multi_remove_handle", "curl_multi_perform", "curl_multi_fdset",
          "curl_multi_timeout", "curl_share_setopt"}},
        {"nn_ac",
         hle_return_zero,
         {"Initialize__Q2_2nn2acFv", "Finalize__Q2_2nn2acFv", "Close__Q2_2nn2acFv"}},
        {"nn_ac",
         hle_return_network_error,
         {"Connect__Q2_2nn2acFv", "GetAssignedAddress__Q2_2nn2acFPUl", "GetAssignedSubnet__Q2_2nn2acFPUl",
          "GetMacAddress__Q2_2nn2acFPQ3_2nn2ac10MacAddress",
          "GetNetworkInterface__Q2_2nn2acFPC16netconf_profile_",
          "ReadConfig__Q2_2nn2acFQ3_2nn2ac11ConfigIdNumP16netconf_profile_"}},
        {"nn_ac", hle_store_zero_byte, {"IsApplicationConnected__Q2_2nn2acFPb"}},
        {"nn_ac", hle_store_zero_word, {"GetStartupId__Q2_2nn2acFPQ3_2nn2ac11ConfigIdNum"}},
        {"nn_ndm",
         hle_return_zero,
         {"EnableConcurrentConnection__Q2_2nn3ndmFv", "Finalize__Q2_2nn3ndmFv", "Initialize__Q2_2nn3ndmFv",
          "ResumeDaemons__Q2_2nn3ndmFUi", "SuspendDaemons__Q2_2nn3ndmFUi"}},
        {"nn_acp", hle_return_minus_one, {"ACPGetNetworkTime", "ACPConvertNetworkTimeToOSCalendarTime"}},
        {"sysapp", hle_return_zero, {"SYSLaunchSettings", "SYSLaunchAccount"}},
        {"nn_uds",
         hle_return_network_error,
         {"AddOutsideClient__Q3_2nn3uds4CafeFRQ4_2nn3uds4Cafe24NodeInformationForBridge",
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
          "SetApplicationDataToBeacon__Q3_2nn3uds4CafeFPCvUi"}},
    };
    // Counts the names checked for nn_uds, so that a name dropped from this long list fails the
    // test instead of going unchecked.
    size_t uds = 0;
    for (const Shared& row : table) {
        for (const char* name : row.names) {
            const std::string key = std::string(row.module) + "." + name;
            // Comparing function pointers proves which handler is registered without running it,
            // so no arguments have to be prepared. The key is printed on failure because the loop
            // would otherwise hide which name was wrong.
            EXPECT_EQ(find_hle(key.c_str()), row.fn) << key;
            // The comparison yields 0 or 1, so the sum grows only for names of that module.
            uds += std::string(row.module) == "nn_uds";
        }
    }
    EXPECT_EQ(uds, 27u);
}

TEST_F(OfflineStubs, AnswersOfTheirOwn) {
    EXPECT_EQ(call("nsysnet.socketlasterr").r[3], 50u);
    // Guest words are already big-endian, which is network order, so the conversion must leave r3
    // as it came in.
    EXPECT_EQ(call("nsysnet.htonl", 0x12345678).r[3], 0x12345678u);
    EXPECT_EQ(call("nlibcurl.curl_easy_init").r[3], 0u);
    // The nonzero argument differs from the expected 7, so a handler that left r3 alone would
    // fail.
    EXPECT_EQ(call("nlibcurl.curl_easy_perform", 0x1000).r[3], 7u);

    const uint32_t text = call("nsysnet.inet_ntoa", 0x7F000001).r[3];
    EXPECT_EQ(call("nsysnet.inet_ntoa", 0).r[3], text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + text)), "0.0.0.0");
    const uint32_t error = call("nlibcurl.curl_easy_strerror", 7).r[3];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + error)), "network unavailable (offline)");

    const uint32_t a = kScratch + 0x3000;
    // The filler shows how wide the store is: only the first byte, the highest of a big-endian
    // word, becomes 0, which turns 0xAAAAAAAA into 0x00AAAAAA.
    put_be32(a, 0xAAAAAAAA);
    EXPECT_EQ(call("nn_ac.IsConfigExisting__Q2_2nn2acFQ3_2nn2ac11ConfigIdNumPb", 5, a).r[3], 0u);
    EXPECT_EQ(get_be32(a), 0x00AAAAAAu);
    // The output pointer is in r4 here. A null pointer still gets the answer 0.
    EXPECT_EQ(call("nn_ac.IsConfigExisting__Q2_2nn2acFQ3_2nn2ac11ConfigIdNumPb", 5, 0).r[3], 0u);
    EXPECT_EQ(call("nn_ac.GetLastErrorCode__Q2_2nn2acFPUi", a).r[3], 0u);
    // This handler stores a full word through r3, so nothing of the earlier 0x00AAAAAA remains.
    // The null call after it must still answer 0.
    EXPECT_EQ(get_be32(a), 0x0011B2E4u);
    EXPECT_EQ(call("nn_ac.GetLastErrorCode__Q2_2nn2acFPUi", 0).r[3], 0u);
}

TEST_F(OfflineStubs, DmaeCopySwapModesAndTimeStamp) {
    struct Case {
        uint32_t mode;
        std::string expected;
    };
    // Mode 1 reverses the bytes within each 16-bit unit and mode 2 within each 32-bit word, while
    // modes 0 and 3 copy unchanged. For the first word 11 22 33 44 this gives 22 11 44 33 and 44
    // 33 22 11.
    const Case cases[] = {
        {0, "\x11\x22\x33\x44\x55\x66\x77\x88"},
        {1, "\x22\x11\x44\x33\x66\x55\x88\x77"},
        {2, "\x44\x33\x22\x11\x88\x77\x66\x55"},
        {3, "\x11\x22\x33\x44\x55\x66\x77\x88"},
    };
    uint32_t stamp = 0;
    for (const Case& c : cases) {
        // Both strings carry a ninth byte beyond the two words copied. The source has 0x99 there
        // and the target 0xEE, so a copy that runs too far shows up as a changed last byte.
        put_bytes(kSrc, "\x11\x22\x33\x44\x55\x66\x77\x88\x99");
        put_bytes(kDst, "\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE");
        // Registers r3 to r6 hold target, source, length in 32-bit words and swap mode, so a
        // length of 2 moves eight bytes.
        const GuestContext ctx = call("dmae.DMAECopyMem", kDst, kSrc, 2, c.mode);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + kDst), 9), c.expected + "\xEE")
            << "mode " << c.mode;
        EXPECT_EQ(ctx.r[3], 0u);
        // The stamp is 1 after the first copy and 4 after the last case, because each call
        // advances it by exactly one whatever the mode.
        EXPECT_EQ(ctx.r[4], ++stamp);
    }
    // An empty copy moves nothing (not even from an address that is not guest memory)
    // and still advances the time stamp.
    EXPECT_EQ(call("dmae.DMAECopyMem", kDst, 0xFFFFFFFC, 0, 2).r[4], ++stamp);
    // The target still begins with 0x11 from the mode 3 case, which shows that the empty copy
    // wrote nothing.
    EXPECT_EQ(gmem()[kDst], 0x11);
}

TEST_F(OfflineStubs, DmaeOverlappingCopyMovesAsThroughABuffer) {
    put_bytes(kSrc, "ABCDEFGHIJKL");
    // Source and target overlap by four bytes. Copying word by word upwards would read EFGH after
    // it had been overwritten and give ABCDABCDABCD; the expected end EFGH needs the source to be
    // read as it was before the copy.
    call("dmae.DMAECopyMem", kSrc + 4, kSrc, 2, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gmem() + kSrc), 12), "ABCDABCDEFGH");
}

TEST_F(OfflineStubs, DmaeRangesPastTheAddressSpaceAreGuestFaults) {
    // Four words are 0x10 bytes, and 0xFFFFFFF8 + 0x10 passes the 32-bit limit by eight. The
    // length in the message is in bytes, and exit code 3 marks a guest fault.
    EXPECT_EXIT(call("dmae.DMAECopyMem", kDst, 0xFFFFFFF8, 4, 0), testing::ExitedWithCode(3),
                "guest memory fault: DMAECopyMem range FFFFFFF8\\+10");
    // A word count whose byte size passes 32 bits is not cut to a small copy.
    EXPECT_EXIT(call("dmae.DMAECopyMem", kDst, kSrc, 0x40000001, 0), testing::ExitedWithCode(3),
                "guest memory fault: DMAECopyMem range 10001000\\+100000004");
}

}  // namespace
