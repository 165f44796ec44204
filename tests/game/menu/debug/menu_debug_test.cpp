// The menu debugging tools: the probe's watched fields and reader line, reader learning
// with its screenshot line and capture, the memory hunt over committed pages with its
// report, the live hunt marks, and object snapshots written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/menu/debug/frame_capture.h"
#include "game/menu/debug/menu_debug.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx::menu_fixture;

namespace {

constexpr uint32_t kId = kObjects + 0x6000;
constexpr uint32_t kLobby = kObjects + 0x7000;
constexpr uint32_t kPad = kObjects + 0x9000;

struct MenuDebug : testing::Test, MenuWorld {
    MenuMouseState& s = menu_mouse_state();
    void frame(uint32_t f) {
        s.menu_frame = f;
        run_menu_debug_tools(world.mem);
    }
};

TEST_F(MenuDebug, ProbePrintsEachWatchedFieldWhenItChanges) {
    s.probe = true;
    set_game(true, 1);
    set_menu(true, 1, 2, 3, 4);
    put_byte(world.mem, kM + 0x59, 0x59);
    put_word(world.mem, kM + 0x204, 0x1234);
    put_word(world.mem, 0x10314578, kId);
    put_word(world.mem, kId + 0x354, 0xABCDEF01);
    testing::internal::CaptureStdout();
    frame(1);
    frame(2);  // nothing changed
    put_byte(world.mem, kM + 0x34, 7);
    add_direction_reader(0x02000010);
    add_direction_reader(0x02000004);
    frame(3);
    frame(4);  // the set was emptied after frame 3: it differs again
    frame(5);
    // A stale object address (uncommitted memory) is skipped, as an absent one.
    put_word(world.mem, kMenuObjectWord, 0x50000000);
    put_word(world.mem, 0x103147A0, 0x4FFFFFFE);
    frame(6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menu probe: frame 1 game+48 = 1\n"
              "menu probe: frame 1 menu+34 = 2\n"
              "menu probe: frame 1 menu+35 = 4\n"
              "menu probe: frame 1 menu+4C = 1\n"
              "menu probe: frame 1 id+354 = ABCDEF01\n"
              "menu probe: frame 1 id+368 = 0\n"
              "menu probe: frame 1 menu+59 = 59\n"
              "menu probe: frame 1 menu+52 = 3\n"
              "menu probe: frame 1 menu+204 = 1234\n"
              "menu probe: frame 3 menu+34 = 7\n"
              "menu probe: frame 3 directions read by: 02000004 02000010\n"
              "menu probe: frame 4 directions read by:\n");
    EXPECT_TRUE(s.direction_readers.empty());
}

TEST_F(MenuDebug, LearningNamesTheReaders30FramesAfterTheLastNewOne) {
    s.learn = true;
    int captures = 0;
    set_capture_callback([&] { ++captures; });
    testing::internal::CaptureStdout();
    for (uint32_t f = 1; f <= 40; ++f) {
        add_direction_reader(0x02000020);
        frame(f);
    }
    for (uint32_t f = 41; f <= 100; ++f) frame(f);  // 60 idle frames: still known
    add_direction_reader(0x02000020);
    frame(101);
    for (uint32_t f = 102; f <= 162; ++f) frame(f);  // 61 idle frames: forgotten
    add_direction_reader(0x02000020);
    frame(163);
    for (uint32_t f = 164; f <= 249; ++f) frame(f);
    // A new menu mode counts as a reader of its own.
    put_word(world.mem, 0x103147A0, kLobby);
    put_byte(world.mem, kLobby + 0x5450, 9);
    set_menu(true, 1, 1, 4, 1);
    for (uint32_t f = 250; f <= 300; ++f) frame(f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menu learn: frame 31, lobby mode 0, screenshot; directions read by: 02000020\n"
              "menu learn: frame 193, lobby mode 0, screenshot; directions read by: 02000020\n"
              "menu learn: frame 280, lobby mode 9, screenshot; directions read by: F0010401\n");
    EXPECT_EQ(captures, 3);
    set_capture_callback(nullptr);
}

TEST_F(MenuDebug, HuntFindsTheByteThatCountedAndReadsOnlyCommittedPages) {
    // A block whose first and last pages are committed but not the page between.
    ASSERT_TRUE(world.memory.commit_guest_range(0x30000000, 4096));
    ASSERT_TRUE(world.memory.commit_guest_range(0x300FF000, 4096));
    s.hunt_entries = {{100, 130, 200, 230}};
    // Three counters on three pages: one that counts, one too large to be a candidate,
    // one that never counts back down.
    const uint32_t a = kObjects + 0x1000, b = kObjects + 0x2000, c = kObjects + 0x3000;
    put_word(world.mem, a - 8, 0x10000100);
    put_word(world.mem, a - 16, 0x10000101);  // not a multiple of 4
    put_word(world.mem, a - 24, 0x100C0000);  // beyond the game's data start
    put_word(world.mem, a - 32, 0x100BFFFC);
    put_word(world.mem, a - 40, 0x10000004);
    put_word(world.mem, a - 48, 0x10000008);  // a fourth: not printed
    auto set = [&](uint8_t va, uint8_t vb, uint8_t vc) {
        put_byte(world.mem, a, va);
        put_byte(world.mem, b, vb);
        put_byte(world.mem, c, vc);
    };
    testing::internal::CaptureStdout();
    for (uint32_t f = 1; f <= 240; ++f) {
        if (f == 100) set(5, 70, 5);
        if (f == 130) set(6, 71, 6);
        if (f == 200) set(7, 72, 7);
        if (f == 230) set(6, 71, 8);
        frame(f);
        if (f == 100) {
            EXPECT_EQ(s.hunt_snapshot.size(), 0x400000u);  // the committed bytes only
        }
        if (f == 130) {
            EXPECT_TRUE(s.hunt_snapshot.empty());
            EXPECT_EQ(s.hunt_candidates, (std::vector<uint32_t>{a, c}));
        }
    }
    ASSERT_EQ(s.hunt_regions.size(), 1u);
    EXPECT_EQ(s.hunt_regions[0].start, kObjects);
    EXPECT_EQ(s.hunt_regions[0].end, kObjects + 0x400000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menu hunt: frames 100-230: 1 hits\n"
              "  20001000 = 6, vtables before: 10000100@-8 100BFFFC@-20 10000004@-28\n");
    EXPECT_TRUE(s.hunt_candidates.empty());
}

TEST_F(MenuDebug, HuntReportListsAtMost40Hits) {
    s.hunt_entries = {{10, 11, 12, 13}};
    const uint32_t first = kObjects + 0x10000;
    auto set = [&](uint8_t v) {
        for (uint32_t k = 0; k < 45; ++k) put_byte(world.mem, first + 2 * k, v);
    };
    testing::internal::CaptureStdout();
    for (uint32_t f = 10; f <= 13; ++f) {
        set(f == 10 ? 1 : f == 11 ? 2 : f == 12 ? 3 : 2);
        frame(f);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(
        out.rfind("menu hunt: frames 10-13: 45 hits\n  20010000 = 2, vtables before:\n  20010002 = 2", 0), 0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 41);
    EXPECT_NE(out.find("  2001004E = 2"), std::string::npos);  // the 40th
    EXPECT_EQ(out.find("  20010050"), std::string::npos);
}

TEST_F(MenuDebug, LiveMarksTakeTheHuntFramesFromThePad) {
    s.hunt_live = true;
    put_word(world.mem, 0x10312BB0, kPad);
    auto buttons = [&](uint32_t f, uint32_t bits) {
        put_word(world.mem, kPad + 108, 0xFFFFFF00u | bits);  // only the lowest byte counts
        frame(f);
    };
    testing::internal::CaptureStdout();
    buttons(10, 0x02);
    buttons(11, 0x00);
    buttons(40, 0x08);
    buttons(50, 0x01);
    ASSERT_EQ(s.hunt_entries.size(), 1u);
    EXPECT_EQ(s.hunt_entries[0].start, 10u);
    EXPECT_EQ(s.hunt_entries[0].mark, 40u);
    EXPECT_EQ(s.hunt_entries[0].up, 50u);
    EXPECT_EQ(s.hunt_entries[0].down, 80u);
    // An unfinished sequence is abandoned after 600 frames.
    buttons(100, 0x02);
    buttons(701, 0x00);
    EXPECT_EQ(s.hunt_live_state, 0u);
    buttons(702, 0x08);
    EXPECT_EQ(s.hunt_entries[0].start, 702u);
    put_word(world.mem, 0x10312BB0, 0x50000000);  // a stale pad address reads no buttons
    buttons(703, 0x00);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "menu hunt: frame 10 first forward press\n"
              "menu hunt: frame 100 first forward press\n"
              "menu hunt: frame 702 first forward press\n");
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::string& d, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
    return v;
}

TEST_F(MenuDebug, CreationSnapshotsEveryFifthFrameReadBack) {
    TempFolder tmp;
    s.snap_path = (tmp / "snap.bin").string();
    s.snap_make = true;
    for (uint32_t i = 0; i < 4000; ++i) put_byte(world.mem, kT + i, static_cast<uint8_t>(i * 7 + 1));
    put_word(world.mem, kT + 2180, 0x01020304);
    for (uint32_t f = 1; f <= 4; ++f) frame(f);
    s.creation_object = kT;
    for (uint32_t f = 5; f <= 12; ++f) frame(f);
    s.creation_object = 0;
    frame(15);  // no object: no record
    const std::string file = read_file(tmp / "snap.bin");
    ASSERT_EQ(file.size(), 2 * kSnapshotRecordSize);
    for (size_t r = 0; r < 2; ++r) {
        const size_t at = r * kSnapshotRecordSize;
        EXPECT_EQ(le32(file, at), 5 * (r + 1));
        EXPECT_EQ(le32(file, at + 4), 0x01020304u);
        EXPECT_EQ(std::memcmp(file.data() + at + 8, world.mem + kT, 3360), 0);
        EXPECT_EQ(file.find_first_not_of('\0', at + 8 + 3360),
                  r == 0 ? kSnapshotRecordSize + 0 : std::string::npos);
    }
    // Only the file itself: no temporary left beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator()),
        1);
}

TEST_F(MenuDebug, SnapshotsReadOnlyCommittedMemoryAndStopAtTheLimit) {
    TempFolder tmp;
    s.snap_path = (tmp / "snap.bin").string();
    s.snap_smenu = true;
    s.snap_record_limit = 3;
    // The menu object's last 304 bytes lie past the committed area: they read as zero.
    const uint32_t menu = kObjects + 0x400000 - 1000;
    put_word(world.mem, kMenuObjectWord, menu);
    for (uint32_t i = 0; i < 1000; ++i) put_byte(world.mem, menu + i, 0xAB);
    put_byte(world.mem, menu + 0x4C, 6);
    for (uint32_t f = 1; f <= 25; ++f) frame(f);
    const std::string file = read_file(tmp / "snap.bin");
    ASSERT_EQ(file.size(), 3 * kSnapshotRecordSize);
    EXPECT_EQ(le32(file, 2 * kSnapshotRecordSize), 15u);
    EXPECT_EQ(le32(file, 4), 6u);
    EXPECT_EQ(file.find_first_not_of('\xAB', 8), 8 + 0x4Cu);
    EXPECT_EQ(file.find_first_not_of('\xAB', 8 + 0x4D), 8 + 1000u);
    EXPECT_EQ(file.find_first_not_of(std::string(1, 0), 8 + 1000), kSnapshotRecordSize);
}

// A snapshot file on a disk that refuses it: the first failed rewrite is told once, with
// the path and the reason; the folder stays as it was (the old file byte for byte).
TEST_F(MenuDebug, ASnapshotFileThatCannotBeWrittenIsToldOnce) {
    if (!alone_in_process()) return;
    remember_start_menu(12);
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, tmp.path(), {{"snap.bin", "old records"}}))
            GTEST_SKIP() << "no mount namespace here";
        s.snap_path = folder.target("snap.bin").string();
        s.snap_records.clear();
        s.snap_failure_told = false;
        testing::internal::CaptureStderr();
        frame(5);
        frame(10);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "menu snapshots: cannot write " + folder.reason("snap.bin", false) + "\n");
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
    s.snap_path.clear();
}

TEST_F(MenuDebug, StartMenuSnapshotsCopyTheWholeBody) {
    TempFolder tmp;
    s.snap_path = (tmp / "snap.bin").string();
    remember_start_menu(12);
    put_byte(world.mem, kS + kSnapshotBodySize - 1, 0x5A);
    frame(5);
    const std::string file = read_file(tmp / "snap.bin");
    ASSERT_EQ(file.size(), kSnapshotRecordSize);
    EXPECT_EQ(le32(file, 4), 12u);
    EXPECT_EQ(static_cast<uint8_t>(file.back()), 0x5A);
}

}  // namespace
