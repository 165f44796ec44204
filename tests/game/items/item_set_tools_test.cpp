// The item-set debugging tools: the probe's prints beside guest memory (only committed
// pages read, delays below 0 taken as none), the box menu GUI dump and the GUI test's
// one capture per box size.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "game/items/item_set_tools.h"
#include "game/menu/debug/frame_capture.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/game/items/item_fixture.h"

using namespace tnrx::item_fixture;

// This program links with -Wl,--wrap for item_sets_probe: the probe thread that
// install_item_sets starts and detaches calls it here, and a test waits for its end, the
// one thing that orders what the thread did before the test reads its output and takes
// the guest memory away.
namespace {
// Guards probes_ended, which the probe thread raises and the test thread reads.
std::mutex probes_mutex;
std::condition_variable probe_ended;
// The count is not reset between tests, so a test compares it with the value it read beforehand.
int probes_ended = 0;
}  // namespace

// With --wrap the linker gives the real function this __real_ name and sends calls from other
// object files to the __wrap_ one. extern "C" keeps the already mangled name from being mangled
// again, so both spellings have to match the function's signature exactly.
extern "C" void __real__ZN4tnrx4game15item_sets_probeERKNSt10filesystem7__cxx114pathEi(
    const std::filesystem::path& save_folder, int seconds);
extern "C" void __wrap__ZN4tnrx4game15item_sets_probeERKNSt10filesystem7__cxx114pathEi(
    const std::filesystem::path& save_folder, int seconds) {
    // The count goes up after the real probe has returned, so a test that sees the new count also
    // sees all of its output. Direct calls in the tests pass through here too and are counted.
    __real__ZN4tnrx4game15item_sets_probeERKNSt10filesystem7__cxx114pathEi(save_folder, seconds);
    std::lock_guard lock(probes_mutex);
    ++probes_ended;
    probe_ended.notify_all();
}

namespace {

// Read this before starting a probe. Read afterwards, it could already include that probe, and the
// wait would be for one too many.
int ended_probes() {
    std::lock_guard lock(probes_mutex);
    return probes_ended;
}

// True once `count` probes have ended, false when the limit passed first.
bool wait_for_probes(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(probes_mutex);
    // The condition is checked before the first wait and after each wakeup, so a probe that has
    // already ended is not missed and a spurious wakeup does no harm.
    return probe_ended.wait_for(lock, limit, [&] { return probes_ended >= count; });
}

std::string hex_bytes(const uint8_t* p, size_t n) {
    std::string s;
    // A space, two digits and the terminating zero fill these four bytes exactly.
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, " %02X", p[i]);
        s += b;
    }
    return s;
}

// Formats with fewer conversions are fine, since printf ignores surplus arguments; callers pass a
// 0 where b is not used. Lines are cut at 127 characters.
std::string format(const char* f, uint32_t a, int b, int c = 0) {
    char line[128];
    std::snprintf(line, sizeof line, f, a, b, c);
    return line;
}

struct Probe : testing::Test {
    TempFolder tmp;
    ItemWorld w;
    std::vector<uint8_t> save = std::vector<uint8_t>(240);
    void SetUp() override {
        // The filling is A0 to A6, values that occur in neither the name nor the pouch bytes, so
        // the searched patterns stand at one place each in the save.
        for (size_t i = 0; i < save.size(); ++i) save[i] = static_cast<uint8_t>(0xA0 + i % 7);
        const char name[] = "Tamsin!";
        // Seven bytes are copied, without the terminating zero. They start at 41, one byte after
        // the 16 bytes that the probe prints from offset 40.
        std::copy(name, name + 7, save.begin() + 41);
        // Twelve different rising bytes, 0x30 to 0x51, at 208 to 219: the pattern that the probe
        // looks for in guest memory.
        for (int i = 0; i < 12; ++i) save[208 + i] = static_cast<uint8_t>(0x30 + 3 * i);
        write_save(save);
        // The game's copies: the name in the hunter record, the pouch bytes in the blademaster pouch.
        std::copy(save.begin() + 41, save.begin() + 48, w.mem + kUser + 0x3B);
        // Only the first 12 bytes of the pouch are set, which is the length of the pattern.
        std::copy(save.begin() + 208, save.begin() + 220, w.mem + kBladePouch);
    }
    void write_save(const std::vector<uint8_t>& bytes) {
        std::ofstream(tmp / "user1", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string file_lines() {
        return "\n  save file hunter bytes:" + hex_bytes(save.data() + 40, 16) +
               "\n  save file pouch:" + hex_bytes(save.data() + 208, 12) + "\n";
    }
};

TEST_F(Probe, PrintsTheSaveBytesBesideGuestMemory) {
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), 0);
    // The places are given relative to the user data and to the hunter record 0x38 into it. The
    // pouch at 0xE0 is printed as +224 and, less 0x38, as +168; the name at 0x3B is printed as
    // +59.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        format("item sets probe: sUserData %08X, hunter (+0x38) bytes:", kUser, 0) +
            hex_bytes(w.mem + kUser + 0x38, 16) + file_lines() +
            format("  pouch pattern at %08X = sUserData%+d, hunter%+d\n", kBladePouch, 0xE0, 0xE0 - 0x38) +
            format("  name at %08X = sUserData%+d\n", kUser + 0x3B, 0x3B));
}

TEST_F(Probe, WithoutUserDataOrOverUncommittedPagesNoGuestBytesArePrinted) {
    // A zero word leaves the hunter bytes out, but the search through guest memory still runs. The
    // offsets are then counted from 0 and equal the addresses themselves.
    put_word(w.mem, kUserDataWord, 0);
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "item sets probe: sUserData 00000000, hunter (+0x38) bytes:" + file_lines() +
                  format("  pouch pattern at %08X = sUserData%+d, hunter%+d\n", kBladePouch,
                         static_cast<int>(kBladePouch), static_cast<int>(kBladePouch - 0x38)) +
                  format("  name at %08X = sUserData%+d\n", kUser + 0x3B, static_cast<int>(kUser + 0x3B)));
    // A user-data word that points at memory nobody committed: nothing is read there.
    put_word(w.mem, kUserDataWord, 0x30000000);
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Only the first line matters here: it must end right after "bytes:", with no hex following.
    EXPECT_EQ(out.substr(0, out.find('\n')), "item sets probe: sUserData 30000000, hunter (+0x38) bytes:");
    // 0xFFFFFFF0 + 0x38 is 0x100000028; in 32 bits it would wrap to 0x28 and look like a low
    // address.
    put_word(w.mem, kUserDataWord, 0xFFFFFFF0);  // the record would run past 4 GB
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), 0);
    const std::string wrapped = testing::internal::GetCapturedStdout();
    EXPECT_EQ(wrapped.substr(0, wrapped.find('\n')),
              "item sets probe: sUserData FFFFFFF0, hunter (+0x38) bytes:");
}

TEST_F(Probe, ShortOrMissingSaveEndsSilently) {
    // The pouch bytes end at 220, so 219 is the longest save that is still too short.
    write_save(std::vector<uint8_t>(save.begin(), save.begin() + 219));
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), 0);
    // Here the folder itself is absent, so there is no user1 to open.
    item_sets_probe(tmp / "nowhere", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The limits stand below the waits a wrong reading would make (the 10 s default, or
// 100,000 s) and far above what a loaded machine adds to a probe that waits for nothing.
TEST_F(Probe, ANegativeDelayProbesAtOnce) {
    // Neither value may fall back to the 10 s default: the negative number and the word that is no
    // number both have to mean no delay.
    for (const char* value : {"-5", "soon"}) {
        setenv("TNRX_ITEMSET_PROBE", value, 1);
        testing::internal::CaptureStdout();
        const int before = ended_probes();
        install_item_sets(tmp.path(), {});
        // The thread is detached and cannot be joined, so this wait is what makes it sound to end
        // the capture on the next line.
        const bool ended = wait_for_probes(before + 1, std::chrono::seconds(8));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ended) << value;
        EXPECT_NE(out.find("  name at"), std::string::npos) << value;
    }
    unsetenv("TNRX_ITEMSET_PROBE");
    // A direct call runs on this thread, so the elapsed time is measured without the wait above.
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    item_sets_probe(tmp.path(), -100000);
    testing::internal::GetCapturedStdout();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST(MenuProbe, PresenceCounts) {
    unsetenv("TNRX_MENU_PROBE");
    EXPECT_FALSE(menu_probe_enabled());
    // An empty value still switches it on; only an unset variable means off.
    setenv("TNRX_MENU_PROBE", "", 1);
    EXPECT_TRUE(menu_probe_enabled());
    unsetenv("TNRX_MENU_PROBE");
}

// The GUI and its state lie apart in the fake object memory, so the fields written at offsets from
// one do not touch the other.
constexpr uint32_t kGui = kObjects + 0x50000;
constexpr uint32_t kGuiState = kObjects + 0x58000;

struct GuiTools : testing::Test {
    ItemWorld w;
    int captures = 0;
    void SetUp() override {
        for (const char* v : {"TNRX_ITEMSET_PROBE", "TNRX_DUMP_GUI", "TNRX_GUI_TEST", "TNRX_MENU_PROBE"})
            unsetenv(v);
    }
    // The count decides whether the GUI test takes notice of a call: 7 means that the extra entry
    // is in the menu. The small flag selects the box size that is counted.
    void gui_update(uint16_t count, bool small) {
        put_half(w.mem, kGuiState + 0xC, count);
        put_byte(w.mem, kGuiState + 0x2, small ? 1 : 0);
        w.world.ctx.r[3] = kGui;
        w.world.ctx.r[4] = kGuiState;
        guest_026a6b80(&w.world.ctx, w.mem);
    }
    // The first word is derived from the id so that each widget can be told apart in the dump: id
    // 593 is 0x251 and prints as 100B0251. A child or sibling of 0 ends that branch.
    uint32_t widget(uint32_t at, uint32_t id, float x, float y, uint32_t child, uint32_t sibling) {
        put_word(w.mem, at, 0x100B0000 + id);
        put_word(w.mem, at + 0x4, id);
        put_word(w.mem, at + 0x54, 0x1);
        put_single(w.mem, at + 0xA0, x);
        put_single(w.mem, at + 0xA4, y);
        put_word(w.mem, at + 0x60, child);
        put_word(w.mem, at + 0x64, sibling);
        return at;
    }
    // Objects keep their position and links at other offsets than widgets do, so the dump has to
    // walk the two kinds differently.
    void object(uint32_t at, float x, float y, uint32_t child, uint32_t next) {
        put_word(w.mem, at, 0x100A7F30);
        put_single(w.mem, at + 0x80, x);
        put_single(w.mem, at + 0x84, y);
        put_word(w.mem, at + 0x68, child);
        put_word(w.mem, at + 0x6C, next);
    }
};

TEST_F(GuiTools, TheDumpPrintsTheWidgetTreeOnce) {
    setenv("TNRX_DUMP_GUI", "0", 1);  // presence counts
    // The dump needs no save, so a folder that does not exist will do.
    install_item_sets("/nonexistent-save-folder", {});
    // The setting was taken over into the item-set state during the install, so the variable can
    // go at once and does not leak into later tests.
    unsetenv("TNRX_DUMP_GUI");
    const uint32_t a = kObjects + 0x90000;
    // root -> panel (id 593, with objects) -> plate; root's sibling last.
    widget(a, 1, 1, 2, a + 0x100, a + 0x300);
    widget(a + 0x100, 593, 3, 4, a + 0x200, 0);
    widget(a + 0x200, 7, 5, 6, 0, 0);
    widget(a + 0x300, 8, 7, 8, 0, 0);
    // The panel's list of objects starts at 0xFC, apart from its child widgets at 0x60. The dump
    // prints the objects before the children.
    put_word(w.mem, a + 0x100 + 0xFC, a + 0x400);
    object(a + 0x400, 10, 11, a + 0x500, 0);
    object(a + 0x500, 12, 13, 0, a + 0x600);
    object(a + 0x600, 14, 15, 0, 0);
    put_word(w.mem, kGui + 0xF4, a);
    // 0x2B0 and 0x2B8 point to tables of widget pointers. The same widget is entry 2 of the first
    // and entry 5 of the second, and its line in the dump ends in "text 5".
    put_word(w.mem, kGui + 0x2B0, kObjects + 0x95000);
    put_word(w.mem, kObjects + 0x95000 + 4 * 2, a + 0x200);
    put_word(w.mem, kGui + 0x2B8, kObjects + 0x96000);
    put_word(w.mem, kObjects + 0x96000 + 4 * 5, a + 0x200);  // met twice: the later name stays
    testing::internal::CaptureStdout();
    gui_update(6, false);
    gui_update(6, false);
    const std::string out = testing::internal::GetCapturedStdout();
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "box menu GUI (widget %08X):\n"
                  "  %08X vt 100B0001 id 1 flags 00000001 x 1.0 y 2.0 \n"
                  "    %08X vt 100B0251 id 593 flags 00000001 x 3.0 y 4.0 \n"
                  "        object %08X vt 100A7F30 x 10.0 y 11.0\n"
                  "          object %08X vt 100A7F30 x 12.0 y 13.0\n"
                  "          object %08X vt 100A7F30 x 14.0 y 15.0\n"
                  "      %08X vt 100B0007 id 7 flags 00000001 x 5.0 y 6.0 text 5\n"
                  "  %08X vt 100B0008 id 8 flags 00000001 x 7.0 y 8.0 \n",
                  kGui, a, a + 0x100, a + 0x400, a + 0x500, a + 0x600, a + 0x200, a + 0x300);
    // The comparison stops at a hover line if there is one. Without it find returns npos and
    // substr takes the whole output.
    EXPECT_EQ(out.substr(0, out.find("item box hover")), expected);
    // The dump clears its own flag, which is why the second update does not print the tree again.
    EXPECT_FALSE(item_set_state().dump_gui);
}

TEST_F(GuiTools, TheGuiTestCapturesEachBoxSizeOnce) {
    setenv("TNRX_GUI_TEST", "", 1);
    install_item_sets("/nonexistent-save-folder", {});
    unsetenv("TNRX_GUI_TEST");
    set_capture_callback([this] { ++captures; });
    testing::internal::CaptureStdout();
    // The capture comes on the 30th counted call, so 29 stay just below it. The call with 6
    // entries would be the 30th if it were counted.
    for (int i = 0; i < 29; ++i) gui_update(7, false);
    gui_update(6, false);  // without the extra entry nothing is counted
    EXPECT_EQ(captures, 0);
    gui_update(7, false);
    EXPECT_EQ(captures, 1);
    // Forty more calls would reach another 30 if the count started over; the full box must not be
    // captured again. The small box then needs 30 calls of its own.
    for (int i = 0; i < 40; ++i) gui_update(7, false);
    for (int i = 0; i < 30; ++i) gui_update(7, true);
    EXPECT_EQ(captures, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "gui test: capture (full box)\ngui test: capture (small box)\n");
}

TEST_F(GuiTools, WithoutACaptureCallbackTheThirtiethCallCapturesNothingLater) {
    // Cleared explicitly, because an earlier test may have left its callback set.
    set_capture_callback(nullptr);
    setenv("TNRX_GUI_TEST", "", 1);
    install_item_sets("/nonexistent-save-folder", {});
    unsetenv("TNRX_GUI_TEST");
    testing::internal::CaptureStdout();
    // The 30th call uses up this box size although nobody receives a picture, and it prints no
    // capture line either.
    for (int i = 0; i < 30; ++i) gui_update(7, false);
    set_capture_callback([this] { ++captures; });
    for (int i = 0; i < 30; ++i) gui_update(7, false);
    EXPECT_EQ(captures, 0);
    // A direct call does reach the callback, so the 0 above comes from the used-up count and not
    // from a callback that was never set.
    capture_frame();
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
