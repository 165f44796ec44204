// TNRX_PEEK: the text's forms, address mode with words of uncommitted pages as 0, and
// the search for aligned words from 0x01000000 up.
#include "app/debug/memory_peek.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/memory/guest_memory.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {

void store_be(GuestMemory& m, uint32_t address, uint32_t value) {
    for (int i = 0; i < 4; ++i) m.base[address + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::string peek(const char* text) {
    setenv("TNRX_PEEK", text, 1);
    testing::internal::CaptureStdout();
    peek_guest_memory(*guest_memory());
    return testing::internal::GetCapturedStdout();
}

TEST(MemoryPeek, TextForms) {
    struct Case {
        const char* text;
        bool address_mode;
        uint32_t number;
        std::vector<uint32_t> offsets;
    };
    const Case cases[] = {
        {"@10000000:0,4,8", true, 0x10000000, {0, 4, 8}},
        {"@", true, 0, {}},
        {"3F800000:4", false, 0x3F800000, {4}},
        {"0x10:,8", false, 0x10, {0, 8}},  // an empty offset is 0
        {"@zz:x", true, 0, {0}},           // no digits give 0
        // Beyond 32 bits: the largest address, not the low 32 bits (which would be 1).
        {"@100000001:100000004", true, 0xFFFFFFFF, {0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        const PeekRequest r = parse_peek(c.text);
        EXPECT_EQ(r.address_mode, c.address_mode) << c.text;
        EXPECT_EQ(r.number, c.number) << c.text;
        EXPECT_EQ(r.offsets, c.offsets) << c.text;
    }
}

TEST(MemoryPeek, AddressAndSearchModes) {
    GuestMemory memory;
    unsetenv("TNRX_PEEK");
    testing::internal::CaptureStdout();
    peek_guest_memory(memory);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_TRUE(memory.commit_guest_range(0x10000000, 0x2000));
    ASSERT_TRUE(memory.commit_guest_range(0x00800000, 0x1000));
    store_be(memory, 0x10000000, 0x01020304);
    store_be(memory, 0x10000004, 0xAABBCCDD);
    EXPECT_EQ(peek("@10000000:0,4,8,2000"),
              "peek 10000000: +0=01020304 +4=AABBCCDD +8=00000000 +2000=00000000\n");
    EXPECT_EQ(peek("@"), "peek 00000000:\n");

    store_be(memory, 0x10000010, 0x3F800000);
    store_be(memory, 0x10000014, 0x12345678);
    store_be(memory, 0x10001FFC, 0x3F800000);  // its +4 lies in an uncommitted page
    store_be(memory, 0x00800000, 0x3F800000);  // below 0x01000000: not searched
    // Unaligned: bytes 3F 80 00 00 at 0x10000101.
    store_be(memory, 0x10000100, 0x003F8000);
    EXPECT_EQ(peek("3F800000:4"),
              "peek 10000010: +4=12345678\n"
              "peek 10001FFC: +4=00000000\n");
}

}  // namespace
