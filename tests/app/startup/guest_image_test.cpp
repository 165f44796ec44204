/*
 * Checks how a guest process image is built in memory: which executable sections get mapped, what
 * happens when one cannot be, and what the fixed regions and the main thread's starting registers
 * hold. Each test has its own GuestMemory, and results are read back through its base pointer at
 * guest addresses. The last test depends on order: regions are committed before words are written
 * into them, and the thread block is allocated before the main context.
 */
#include "app/startup/guest_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/title.h"
#include "runtime/loader/guest_placement.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {

// Guest words are big-endian, so the bytes 01 02 03 04 load as 0x04030201 on a little-endian host
// and swap to 0x01020304. The memcpy avoids an unaligned or wrongly typed access.
uint32_t be32(const uint8_t* mem, uint32_t address) {
    uint32_t v;
    std::memcpy(&v, mem + address, 4);
    return __builtin_bswap32(v);
}

ElfSection section(std::string name, uint32_t type, uint32_t addr, uint32_t size,
                   std::vector<uint8_t> data = {}) {
    ElfSection s;
    s.set_name(name);
    s.type = type;
    s.addr = addr;
    s.size = size;
    s.data = std::move(data);
    return s;
}

TEST(GuestImage, OnlyProgramAndNoBitsSectionsInsideTheCodeAndDataRangeAreMapped) {
    GuestMemory memory;
    RplModule module;
    // Only .text and .bss qualify. The others fail on one point each: .zero on address 0, .empty
    // on size 0, .fimport_x on lying at 0xC0000000, and .symtab, .rela and .other on their types.
    module.sections = {
        section("", 0, 0, 0),
        section(".text", 1, 0x02000000, 8, {1, 2, 3, 4, 5, 6, 7, 8}),
        section(".zero", 1, 0, 16, std::vector<uint8_t>(16, 1)),
        section(".empty", 1, 0x02100000, 0),
        section(".fimport_x", 1, 0xC0000000, 8, std::vector<uint8_t>(8, 1)),
        section(".symtab", 2, 0x02200000, 16, std::vector<uint8_t>(16, 1)),
        section(".rela", 4, 0x02300000, 12, std::vector<uint8_t>(12, 1)),
        section(".other", 7, 0x02400000, 4, {9, 9, 9, 9}),
        section(".bss", 8, 0x10003000, 0x2000),
    };
    testing::internal::CaptureStdout();
    ASSERT_TRUE(map_executable_sections(memory, module));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  mapped .text      02000000-02000008\n"
              "  mapped .bss       10003000-10005000\n");
    EXPECT_EQ(be32(memory.base, 0x02000000), 0x01020304u);
    EXPECT_EQ(be32(memory.base, 0x02000004), 0x05060708u);
    EXPECT_TRUE(memory.is_guest_committed(0x10004FFC));
    // Last word of .bss: 0x10003000 + 0x2000 - 4. The section carries no data, so it must read as
    // zero.
    EXPECT_EQ(be32(memory.base, 0x10004FFC), 0u);
    for (uint32_t unmapped : {0x02100000u, 0x02200000u, 0x02300000u, 0x02400000u, 0xC0000000u}) {
        EXPECT_FALSE(memory.is_guest_committed(unmapped)) << std::hex << unmapped;
    }
    // The end bound is exclusive: 0xBFFFF000 + 0x1000 is exactly 0xC0000000 and still accepted,
    // while size 0 is refused at the same address.
    EXPECT_FALSE(is_guest_mapped_section(section("x", 8, 0xBFFFF000, 0)));
    EXPECT_TRUE(is_guest_mapped_section(section("x", 8, 0xBFFFF000, 0x1000)));
}

TEST(GuestImage, ASectionThatCannotBeCommittedStopsTheMapping) {
    GuestMemory memory;
    RplModule module;
    // The end is 0x110000000, which 32 bits would wrap to 0x10000000. The bad section comes first
    // so that an uncommitted .data proves the mapping stopped there.
    module.sections = {section(".huge", 8, 0xB0000000, 0x60000000),  // ends past 4 GB
                       section(".data", 1, 0x10000000, 4, {1, 2, 3, 4})};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(map_executable_sections(memory, module));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot commit .huge at B0000000\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(memory.is_guest_committed(0x10000000));
}

TEST(GuestImage, FixedRegionsWordsAndMainContext) {
    GuestMemory memory;
    ASSERT_TRUE(commit_fixed_regions(memory, tnrx::game::kTitle));
    for (const GuestRegion& r : fixed_regions(tnrx::game::kTitle)) {
        EXPECT_TRUE(memory.is_guest_committed(r.address)) << std::hex << r.address;
        EXPECT_TRUE(memory.is_guest_committed(r.address + r.size - 1)) << std::hex << r.address;
    }
    // Filled with ones first, so that the zero expected at 0xC0008000 shows a real write and not
    // untouched memory.
    std::memset(memory.base + 0xC0007FD8, 0xFF, 4);
    std::memset(memory.base + 0xC0008000, 0xFF, 4);
    write_fixed_guest_words(memory.base, tnrx::game::kTitle);
    EXPECT_EQ(be32(memory.base, 0xC0007FD8), 20u);
    EXPECT_EQ(be32(memory.base, 0xC0008000), 0u);

    // Allocated first, so the program name placed by make_main_context can be checked to start
    // beyond this block.
    const uint32_t thread_block = memory.alloc_hle_object(kOsThreadBlockSize, 8);
    EXPECT_EQ(thread_block, 0x70000000u);
    const GuestContext ctx = make_main_context(memory, tnrx::game::kTitle);
    EXPECT_EQ(ctx.r[1], 0x600FFFE0u);
    EXPECT_EQ(ctx.r[3], 1u);
    EXPECT_EQ(ctx.lr, 0u);
    // r3 holds the argument count 1 and r4 the argument array: one pointer to the program name,
    // then a null word at argv + 4.
    const uint32_t argv = ctx.r[4];
    EXPECT_EQ(argv % 4, 0u);
    const uint32_t name = be32(memory.base, argv);
    EXPECT_EQ(name % 16, 0u);
    EXPECT_GE(name, thread_block + kOsThreadBlockSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(memory.base + name), "TNRQ_Cafe_US.rpx");
    EXPECT_EQ(be32(memory.base, argv + 4), 0u);
    for (int i = 0; i < 32; ++i) {
        if (i != 1 && i != 3 && i != 4) {
            EXPECT_EQ(ctx.r[i], 0u) << i;
        }
    }
}

}  // namespace
