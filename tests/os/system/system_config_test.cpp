// System configuration answers (UCReadSysConfig by width, the defaults and the trace line,
// MCP's product settings) and the one account of nn_act.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/common/hle_trivial.h"
#include "os/system/nn_act.h"
#include "os/system/uc_mcp.h"
#include "runtime/hle/hle_state.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

namespace {

using namespace tnrx::test;

// Fills guest memory with requests, calls the configuration and account handlers by import name,
// and compares the bytes they leave behind. Entries and buffers occupy separate areas, both filled
// with 0xAA before each test, so a store that is missing, too short or too long can be told from a
// correct zero. Handlers are registered once for the process. Writes beyond the 32-bit address
// space end the run, so those cases go through EXPECT_EXIT.
constexpr uint32_t kEntries = kScratch + 0x1000;
constexpr uint32_t kBuffers = kScratch + 0x4000;

class SystemConfig : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        static bool registered = [] {
            tnrx::os::register_uc_mcp();
            tnrx::os::register_nn_act();
            return true;
        }();
        (void)registered;
        // The fill covers 0x1000 to 0x4000 of the scratch area, ending exactly where the buffers
        // begin.
        std::memset(gmem() + kEntries, 0xAA, 0x3000);
        std::memset(gmem() + kBuffers, 0xAA, 0x1000);
    }
    static GuestContext call(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0) {
        return tnrx::test::HleCall{}.context(name, r3, r4, r5);
    }
    // Entry i asks for name into a buffer of size bytes (buffer 0 when address is 0).
    static void put_entry(uint32_t i, const char* name, uint32_t size, uint32_t buffer) {
        // Each entry takes 0x54 bytes: the name at the start, the result word at 0x48, the size at
        // 0x4C and the buffer address at 0x50. The result word is left at its 0xAA fill, so a
        // later 0 there must have been written by the handler.
        const uint32_t e = kEntries + i * 0x54;
        std::memset(gmem() + e, 0, 0x40);
        put_cstring(e, name);
        put_be32(e + 0x4C, size);
        put_be32(e + 0x50, buffer);
    }
    static std::vector<uint8_t> bytes(uint32_t address, uint32_t n) {
        return std::vector<uint8_t>(gmem() + address, gmem() + address + n);
    }
};

TEST_F(SystemConfig, ReadSysConfigStoresEachWidthOverZeros) {
    struct Case {
        const char* name;
        uint32_t size;
        std::vector<uint8_t> expected;  // then 0xAA beyond the buffer
    };
    // Values are stored big-endian in the requested width: 0x31 becomes 00 00 00 31 in four bytes,
    // 00 31 in two and 31 in one. With eight bytes the value takes the first word and the rest is
    // zero, and an unknown name gives zeros only.
    const Case cases[] = {
        {"cafe.cntry_reg", 4, {0, 0, 0, 0x31}},
        {"cafe.cntry_reg", 1, {0x31}},
        {"cafe.cntry_reg", 2, {0, 0x31}},
        {"cafe.language", 3, {0, 0, 0}},
        {"cafe.initial_launch", 8, {0, 0, 0, 2, 0, 0, 0, 0}},
        {"cafe.eula_agree", 4, {0, 0, 0, 1}},
        {"cafe.unknown_setting", 8, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        // Buffers lie 0x20 apart while the largest request is 8 bytes, so the guard byte after
        // each one belongs to no other case.
        put_entry(i, cases[i].name, cases[i].size, kBuffers + i * 0x20);
    }
    EXPECT_EQ(call("coreinit.UCReadSysConfig", 1, std::size(cases), kEntries).r[3], 0u);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<uint8_t> want = c.expected;
        want.push_back(0xAA);
        // Reads one byte more than requested; that byte must still be 0xAA.
        EXPECT_EQ(bytes(kBuffers + i * 0x20, c.size + 1), want) << c.name << " size " << c.size;
        EXPECT_EQ(get_be32(kEntries + i * 0x54 + 0x48), 0u) << "result word of " << c.name;
    }
}

TEST_F(SystemConfig, ZeroSizeOrBufferSkipsTheStoreButClearsTheResult) {
    // Each entry lacks one half of what a store needs, the first its size and the second its
    // buffer. The call must succeed and clear both result words all the same.
    put_entry(0, "cafe.language", 0, kBuffers);
    put_entry(1, "cafe.language", 4, 0);
    EXPECT_EQ(call("coreinit.UCReadSysConfig", 1, 2, kEntries).r[3], 0u);
    EXPECT_EQ(get_be32(kBuffers), 0xAAAAAAAAu);
    EXPECT_EQ(get_be32(kEntries + 0x48), 0u);
    EXPECT_EQ(get_be32(kEntries + 0x54 + 0x48), 0u);

    // Count 0 touches nothing, even with an address that is not guest memory.
    EXPECT_EQ(call("coreinit.UCReadSysConfig", 1, 0, 0xFFFFFFF0).r[3], 0u);
}

TEST_F(SystemConfig, TraceLineMarksDefaults) {
    hle_state()->trace = true;
    put_entry(0, "cafe.cntry_reg", 4, kBuffers);
    put_entry(1, "cafe.nothing", 8, kBuffers + 8);
    testing::internal::CaptureStderr();
    call("coreinit.UCReadSysConfig", 1, 2, kEntries);
    const std::string err = testing::internal::GetCapturedStderr();
    hle_state()->trace = false;
    // The value is printed in decimal, so 0x31 appears as 49. Only the name without a setting gets
    // the default mark.
    EXPECT_EQ(err,
              "  UCReadSysConfig cafe.cntry_reg (size 4) -> 49\n"
              "  UCReadSysConfig cafe.nothing (size 8) -> 0 (default)\n");
}

TEST_F(SystemConfig, BuffersAndEntriesPastTheAddressSpaceAreGuestFaults) {
    put_entry(0, "cafe.language", 0x100, 0xFFFFFFF0);
    EXPECT_EXIT(call("coreinit.UCReadSysConfig", 1, 1, kEntries), testing::ExitedWithCode(3),
                "guest memory fault: UCReadSysConfig range FFFFFFF0\\+100");
    // The entry array itself is too long here: 0x4000000 entries of 0x54 bytes make 0x150000000,
    // beyond 32 bits. The pattern leaves address and length open.
    EXPECT_EXIT(call("coreinit.UCReadSysConfig", 1, 0x4000000, kEntries), testing::ExitedWithCode(3),
                "guest memory fault: UCReadSysConfig range");
}

TEST_F(SystemConfig, HandlesAndProductSettings) {
    EXPECT_EQ(call("coreinit.UCOpen").r[3], 1u);
    EXPECT_EQ(call("coreinit.MCP_Open").r[3], 2u);
    for (const char* name : {"coreinit.UCClose", "coreinit.UCWriteSysConfig", "coreinit.UCDeleteSysConfig",
                             "coreinit.MCP_Close"}) {
        // The arguments are 9 so that a handler which merely left r3 unchanged would not pass for
        // one answering 0.
        EXPECT_EQ(call(name, 9, 9, 9).r[3], 0u) << name;
    }
    EXPECT_EQ(call("coreinit.MCP_GetSysProdSettings", 2, kBuffers).r[3], 0u);
    // The record is 70 bytes long. Bytes 3 and 11 are the low ends of the big-endian words at
    // offsets 0 and 8, so both words read as 2 and all other bytes are 0.
    std::vector<uint8_t> want(70, 0);
    want[3] = 2;
    want[11] = 2;
    want.push_back(0xAA);
    EXPECT_EQ(bytes(kBuffers, 71), want);
}

TEST_F(SystemConfig, TheOneAccount) {
    struct Case {
        const char* name;
        uint32_t r3_in;
        uint32_t r3_out;
    };
    // An input of 5 matches none of the expected answers, so it exposes a handler that returns r3
    // untouched. Only slot 1 is occupied, and GetErrorCode gives the same number whatever it is
    // passed.
    const Case cases[] = {
        {"Initialize__Q2_2nn3actFv", 5, 0},
        {"GetSlotNo__Q2_2nn3actFv", 5, 1},
        {"GetNumOfAccounts__Q2_2nn3actFv", 5, 1},
        {"IsSlotOccupied__Q2_2nn3actFUc", 1, 1},
        {"IsSlotOccupied__Q2_2nn3actFUc", 0, 0},
        {"IsSlotOccupied__Q2_2nn3actFUc", 2, 0},
        {"IsSlotOccupied__Q2_2nn3actFUc", 12, 0},
        {"GetPersistentId__Q2_2nn3actFv", 5, 0x80000001},
        {"GetPrincipalId__Q2_2nn3actFv", 5, 0},
        {"HasNfsAccount__Q2_2nn3actFv", 5, 0},
        {"GetErrorCode__Q2_2nn3actFRCQ2_2nn6Result", 0, 1022500},
        {"GetErrorCode__Q2_2nn3actFRCQ2_2nn6Result", 0xA0B12C80, 1022500},
        {"GetNfsPasswordEx__Q2_2nn3actFPcUc", 5, 0xA0B12C80},
        {"AcquireIndependentServiceToken__Q2_2nn3actFPcPCc", 5, 0xA0B12C80},
    };
    for (const Case& c : cases) {
        const std::string name = std::string("nn_act.") + c.name;
        EXPECT_EQ(call(name.c_str(), c.r3_in).r[3], c.r3_out) << c.name << "(" << c.r3_in << ")";
    }
    const GuestContext id = call("nn_act.GetTransferableId__Q2_2nn3actFUi", 0x1234, 0x5678);
    // The 64-bit id comes back in two registers, high word in r3 and low word in r4; neither may
    // keep its input.
    EXPECT_EQ(id.r[3], 0u);
    EXPECT_EQ(id.r[4], 0x544E5258u);  // "TNRX"
}

TEST_F(SystemConfig, AccountRecordsAreWrittenOnlyThroughNonNullPointers) {
    EXPECT_EQ(call("nn_act.GetMii__Q2_2nn3actFP12FFLStoreData", kBuffers).r[3], 0u);
    // The record is 96 zero bytes, and the 97th must keep its fill.
    EXPECT_EQ(bytes(kBuffers, 97), [] {
        std::vector<uint8_t> v(96, 0);
        v.push_back(0xAA);
        return v;
    }());
    EXPECT_EQ(call("nn_act.GetMii__Q2_2nn3actFP12FFLStoreData", 0).r[3], 0u);
    // 0xFFFFFFC0 plus 0x60 bytes ends beyond the 32-bit space. Unlike the null pointer, which is
    // skipped, this address is a fault.
    EXPECT_EXIT(call("nn_act.GetMii__Q2_2nn3actFP12FFLStoreData", 0xFFFFFFC0), testing::ExitedWithCode(3),
                "guest memory fault: nn_act.GetMii range FFFFFFC0\\+60");

    EXPECT_EQ(call("nn_act.GetAccountId__Q2_2nn3actFPc", kBuffers + 0x100).r[3], 0u);
    // Only a terminating zero is stored, making an empty string; the byte after it stays 0xAA.
    EXPECT_EQ(gmem()[kBuffers + 0x100], 0);
    EXPECT_EQ(gmem()[kBuffers + 0x101], 0xAA);
    EXPECT_EQ(call("nn_act.GetPrincipalIdEx__Q2_2nn3actFPUiUc", kBuffers + 0x200).r[3], 0u);
    EXPECT_EQ(get_be32(kBuffers + 0x200), 0u);
}

}  // namespace
