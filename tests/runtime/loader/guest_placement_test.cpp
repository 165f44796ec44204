// Loading the executable straight into guest memory: the mapped program sections land at
// their guest addresses with their relocations applied, byte for byte what loading into
// buffers gives, and every other section keeps a buffer of its own.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "runtime/loader/guest_placement.h"
#include "runtime/loader/rpl_loader.h"
#include "runtime/loader/write_progress.h"
#include "runtime/writers/rpx_writer.h"
#include "tests/fixtures/thread_cpu_clock.h"

using namespace tnrx;

namespace {

std::vector<uint8_t> words(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t w = rng() % 3 ? 0x48000001 : rng();
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(w >> s));
    }
    return out;
}

TEST(GuestPlacement, SectionsLoadIntoGuestMemoryAsIntoBuffers) {
    RpxWriter w;
    // Large enough that its pages are mapped by the helper thread while it inflates.
    const uint16_t text =
        w.add_progbits(".text", 0x02000000, words(600000, 1), rpx::shf_alloc | rpx::shf_execinstr);
    w.section(text).compress = true;
    // Stored as it is, and as large: its pages are mapped ahead of the copy.
    const uint16_t rodata = w.add_progbits(".rodata", 0x10100000, words(400000, 7));
    const uint16_t data = w.add_progbits(".data", 0x10000004, words(100, 2), rpx::shf_alloc | rpx::shf_write);
    const uint16_t bss = w.add_nobits(".bss", 0x10001000, 0x2000);
    const std::vector<uint32_t> imports = w.add_imports("coreinit", 0xC0000000, {"OSReport", "exit"});
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        w.add_relocation(text, 0x02000000 + (rng() % 600000) * 4, imports[rng() % 2], rpx::r_ppc_rel24);
    }
    w.add_relocation(data, 0x10000004, imports[1], rpx::r_ppc_addr32);
    w.set_compress_tables(true);
    const std::vector<uint8_t> image = w.build();

    std::string error;
    const auto plain = load_rpl(image, &error);
    ASSERT_TRUE(plain) << error;
    GuestMemory memory;
    const auto placed = load_rpl(image, &error, guest_section_placer(memory));
    ASSERT_TRUE(placed) << error;

    ASSERT_EQ(placed->sections.size(), plain->sections.size());
    EXPECT_EQ(placed->imports.size(), plain->imports.size());
    for (size_t i = 0; i < placed->sections.size(); ++i) {
        const ElfSection& p = placed->sections[i];
        const ElfSection& b = plain->sections[i];
        SCOPED_TRACE(std::string(p.name));
        EXPECT_EQ(p.size, b.size);
        if (i == text || i == rodata || i == data) {
            ASSERT_EQ(p.placed, memory.base + p.addr);
            EXPECT_TRUE(p.data.empty());
            EXPECT_TRUE(memory.is_guest_committed(p.addr + p.size - 1));
            EXPECT_EQ(std::memcmp(p.placed, b.data.data(), b.size), 0);
        } else {
            // The no-bits section, the import slots above 0xC0000000 and the tables.
            EXPECT_EQ(p.placed, nullptr);
            EXPECT_EQ(p.data, b.data);
        }
    }
    EXPECT_FALSE(memory.is_guest_committed(placed->sections[bss].addr));
}

// A section that inflates to fewer bytes than it states fails as it does into a buffer.
TEST(GuestPlacement, ASectionShorterThanStatedFailsTheLoad) {
    RpxWriter w;
    const uint16_t text = w.add_progbits(".text", 0x02000000, words(1000, 4));
    w.section(text).compress = true;
    w.section(text).stated_size = 4001;
    GuestMemory memory;
    std::string error;
    EXPECT_FALSE(load_rpl(w.build(), &error, guest_section_placer(memory)));
    EXPECT_EQ(error, "cannot decompress an RPX section");
}

// A damaged file whose name table is a program section: names come from that section's
// bytes wherever they were placed, as they do from a buffer.
TEST(GuestPlacement, ANameTableThatIsAPlacedSectionGivesTheSameNames) {
    auto build = [](const std::vector<uint8_t>& text_bytes, uint16_t* text) {
        RpxWriter w;
        *text = w.add_progbits(".text", 0x02000000, text_bytes, rpx::shf_alloc | rpx::shf_execinstr);
        w.add_progbits(".data", 0x10000000, words(16, 6), rpx::shf_alloc | rpx::shf_write);
        return w.build();
    };
    uint16_t text = 0;
    std::string error;
    const auto first = load_rpl(build(std::vector<uint8_t>(64), &text), &error);
    ASSERT_TRUE(first) << error;
    const ElfSection* table = nullptr;
    for (const ElfSection& s : first->sections)
        if (s.name == ".shstrtab") table = &s;
    ASSERT_NE(table, nullptr);
    // .text now holds the names themselves, and the header points at it.
    std::vector<uint8_t> image = build(table->data, &text);
    image[50] = uint8_t(text >> 8), image[51] = uint8_t(text);

    std::string plain_error, placed_error;
    const auto plain = load_rpl(image, &plain_error);
    GuestMemory memory;
    const auto placed = load_rpl(image, &placed_error, guest_section_placer(memory));
    ASSERT_EQ(bool(placed), bool(plain));
    EXPECT_EQ(placed_error, plain_error);
    if (!plain) return;
    ASSERT_EQ(placed->sections.size(), plain->sections.size());
    ASSERT_NE(placed->sections[text].placed, nullptr);
    for (size_t i = 0; i < plain->sections.size(); ++i)
        EXPECT_EQ(placed->sections[i].name, plain->sections[i].name);
    EXPECT_EQ(placed->sections[text].name, ".text");
}

// Resident memory of this process, from the kernel's own count.
// ThreadSanitizer keeps shadow memory for every byte touched, a few times its size.
#if defined(__SANITIZE_THREAD__)
constexpr long kResidentScale = 4;
#else
constexpr long kResidentScale = 1;
#endif

long resident_kib() {
    long kib = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
        std::fclose(f);
    }
    return kib;
}

// A damaged section claiming a gigabyte that its few stored bytes never fill: the load
// fails as soon as the input ends, and the pages mapped ahead of the decoder stay a
// bounded distance ahead of what it wrote, however the threads are scheduled.
TEST(GuestPlacement, ASectionClaimingFarMoreThanItHoldsCostsNoMemoryForTheClaim) {
    RpxWriter w;
    // Random bytes do not compress, so the claim stays within what the loader lets a
    // section's stored size state.
    std::vector<uint8_t> bytes(2u << 20);
    std::mt19937 rng(5);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    const uint16_t text = w.add_progbits(".text", 0x02000000, bytes);
    w.section(text).compress = true;
    w.section(text).stated_size = 0x40000000;
    GuestMemory memory;
    std::string error;
    const long before = resident_kib();
    const auto start = ::test::ThreadCpuClock::now();
    EXPECT_FALSE(load_rpl(w.build(), &error, guest_section_placer(memory)));
    EXPECT_EQ(error, "cannot decompress an RPX section");
    EXPECT_LT(::test::ThreadCpuClock::now() - start, std::chrono::seconds(2) * ::test::kCpuTimeScale);
    EXPECT_LT(resident_kib() - before, 64 * 1024 * kResidentScale)
        << "KiB more resident after the failed load";
}

// KiB of [p, p + size) in memory, from the kernel's own record of the pages.
long mapped_kib(const uint8_t* p, size_t size) {
    std::vector<unsigned char> pages(size / GuestMemory::kPageSize);
    if (::mincore(const_cast<uint8_t*>(p), size, pages.data()) != 0) return -1;
    long n = 0;
    for (unsigned char page : pages) n += page & 1;
    return n * long(GuestMemory::kPageSize / 1024);
}

// The helper maps a large section's pages ahead of its writer and follows it, but a
// writer held back (here: one that writes nothing for a while) holds the helper back too.
TEST(GuestPlacement, PagesAreMappedOnlyAFixedDistanceAheadOfTheWriter) {
    constexpr uint32_t claimed = 0x40000000;
    constexpr long bound_kib = 64 * 1024, written_kib = 80 * 1024;
    GuestMemory memory;
    ElfSection s;
    s.type = 1, s.addr = 0x02000000, s.size = claimed;
    const uint8_t* const at = memory.base + s.addr;
    {
        const SectionPlacer place = guest_section_placer(memory);
        const SectionPlacement placement = place(s);
        ASSERT_EQ(placement.at, at);
        ASSERT_TRUE(placement.progress);
        // The wait only gives a helper that ignores its writer the time to show it: a
        // sound one stops at its distance however long it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_LE(mapped_kib(at, claimed), bound_kib) << "KiB mapped with nothing written";

        placement.progress->advance(size_t(written_kib) * 1024);
        // The helper goes on ahead of what was written, whenever it is next scheduled.
        while (mapped_kib(at, claimed) <= written_kib)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_LE(mapped_kib(at, claimed), written_kib + bound_kib);
        placement.progress->finish();
    }
    // The placer is gone and its helper with it: nothing more is mapped.
    EXPECT_LE(mapped_kib(at, claimed), written_kib + bound_kib);
}

}  // namespace
