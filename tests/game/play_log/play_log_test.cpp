// Play log: the golden text of a synthetic player chain, object lists and actions; watched
// blocks that move or lie on pages that are not committed; the watch callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "game/guest_data.h"
#include "game/play_log/play_log.h"
#include "runtime/guest_tables.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/game/game_fixture.h"

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

constexpr uint32_t kCaller = kObjects;  // r3 of the player update
constexpr uint32_t kC = kObjects + 0x1000;
constexpr uint32_t kP = kObjects + 0x10000;
constexpr uint32_t kQ = kObjects + 0x20000;
constexpr uint32_t kM = kObjects + 0x30000;
constexpr uint32_t kE = kObjects + 0x40000;  // an element whose first word is the tag
constexpr uint32_t kGBlock = kObjects + 0x50000;
constexpr uint32_t kG2 = kObjects + 0x60000;
constexpr uint32_t kGFloat = kObjects + 0x61000;
constexpr uint32_t kS = kObjects + 0x62000;
constexpr uint32_t kLists = kObjects + 0x70000;  // r3 of the list update
constexpr uint32_t kE1 = kObjects + 0x71000;

struct PlayLog : testing::Test {
    TempFolder tmp;
    GuestWorld world;
    std::vector<uint32_t> watched;
    void SetUp() override {
        reset();
        setenv("TNRX_PLAY_LOG", (tmp / "play.log").c_str(), 1);
        testing::internal::CaptureStdout();
        install_play_log([this](uint32_t address) { watched.push_back(address); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "play log: " + (tmp / "play.log").string() + "\n");
        unsetenv("TNRX_PLAY_LOG");
        uint8_t* m = world.mem;
        put_word(m, kCaller + 0x8E0, kC);
        put_word(m, kC + 0x690, kP);
        put_word(m, kP + 0xE30, kQ);
        put_single(m, kP + 0x1C, 1.5f);
        put_single(m, kQ + 0xE0, 1.0f);
        put_single(m, kQ + 0xE4, -2.5f);
        put_single(m, kQ + 0xE8, 3.25f);
        put_half(m, kQ + 0x122, 0xBEEF);
        put_word(m, kQ + 0x1C8, 0x240);
        for (uint32_t i = 0; i < 64; ++i) put_byte(m, kQ + i, static_cast<uint8_t>(i));
        for (uint32_t i = 0; i < 32; ++i) put_byte(m, kQ + 0x700 + i, static_cast<uint8_t>(0xA0 + i));
        put_word(m, 0x103CEA44, kGFloat);
        put_single(m, kGFloat + 0x7C, 0.25f);
        put_word(m, 0x10313260, kG2);
        put_word(m, kG2 + 0x3C, kM);  // the first non-zero of the eight words
        put_word(m, kE, 0x10035CE4);
        put_word(m, kE + 0xE38, kGBlock);
    }
    void player() {
        world.ctx.r[3] = kCaller;
        guest_0227e138(&world.ctx, world.mem);
    }
    void walk(uint32_t list) {
        world.ctx.r[3] = kLists;
        world.ctx.r[4] = list;
        guest_02c0e43c(&world.ctx, world.mem);
    }
    void action(uint32_t object) {
        world.ctx.r[3] = object;
        guest_025f2810(&world.ctx, world.mem);
    }
    void set_list(uint32_t list, std::vector<uint32_t> elements) {
        put_word(world.mem, kLists + 0x40 + 24 * list, elements.empty() ? 0 : elements[0]);
        for (size_t i = 0; i < elements.size(); ++i)
            put_word(world.mem, elements[i] + 0x14, i + 1 < elements.size() ? elements[i + 1] : 0);
    }
    // The log with every line's time replaced by T, closed as at the end of a run.
    std::string log() {
        close_play_log();
        std::ifstream in(tmp / "play.log");
        std::stringstream text;
        text << in.rdbuf();
        return std::regex_replace(text.str(), std::regex("^([pdsauc]),[0-9]+\\.[0-9]", std::regex::multiline),
                                  "$1,T");
    }
};

std::string hex(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

const std::string kQBytes =
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F";
const std::string kQTail = "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF";

TEST_F(PlayLog, GoldenTextOfAPlayerChain) {
    player();                                    // every block only copied
    put_word(world.mem, kP + 0x10, 0x11223344);  // changes in P, B and M
    put_word(world.mem, kQ + 0x40, 7);
    put_word(world.mem, kM + 0x23FC, 0xFFFFFFFF);
    put_word(world.mem, 0x10312BB0, kS);
    put_word(world.mem, kS + 0x124, static_cast<uint32_t>(-5));
    put_word(world.mem, kS + 0x12C, 2);
    put_word(world.mem, kS + 0x128, 1);
    put_word(world.mem, kS + 0x14C, 9);
    put_half(world.mem, kS + 0x144, 0xAB);
    put_half(world.mem, kS + 0x146, 0x1234);
    player();
    put_word(world.mem, 0x10312BB0, 0);

    put_word(world.mem, kE1 + 0xC, 0x100);
    set_list(2, {kE1, kE});
    walk(2);   // both new: '+' lines; kE becomes the 'E' block
    player();  // 'E' and 'G' copied
    put_word(world.mem, kE + 0x8, 0x5);
    put_word(world.mem, kGBlock + 0x22C, 0x6);
    player();
    put_word(world.mem, kE1 + 0xC, 0x101);
    walk(2);  // kE1's value changed
    set_list(2, {kE});
    set_list(5, {kE1});
    walk(5);  // kE1 moved to list 5
    walk(2);  // and is gone from list 2: its entry for list 5 stays
    put_word(world.mem, kE1 + 0xC, 0x102);
    walk(5);  // a change, not a new element
    action(kObjects + 0x80000);
    put_word(world.mem, kObjects + 0x80000 + 0x2E8, kObjects + 0x81000);
    put_word(world.mem, kObjects + 0x81000 + 0xC, 12);
    action(kObjects + 0x80000);

    const std::string p_line = "p,T,%u,0.2500,1.5000,1.000,-2.500,3.250,BEEF,00000240,";
    auto p = [&](int n, const std::string& bytes) {
        char head[96];
        std::snprintf(head, sizeof head, p_line.c_str(), n);
        return std::string(head) + bytes + "," + kQTail + "\n";
    };
    const std::string& q2 = kQBytes;
    EXPECT_EQ(log(), p(1, kQBytes) + "d,T\n" + p(2, q2) +
                         "d,T;P10=11223344;B40=00000007;M23FC=FFFFFFFF\n"
                         "s,T,-5,2,1,0,0,9,00AB,1234\n"
                         "u,T,+,2," +
                         hex(kE1) + ",00000000,00000100\n" + "u,T,+,2," + hex(kE) + ",10035CE4,00000000\n" +
                         p(3, q2) + "d,T\n" + p(4, q2) +
                         "d,T;E8=00000005;G22C=00000006\n"
                         "c,T,2," +
                         hex(kE1) + ",00000000,00000100,00000101\n" + "u,T,+,5," + hex(kE1) +
                         ",00000000,00000101\n" + "u,T,-,2," + hex(kE1) + ",00000000,00000000\n" + "c,T,5," +
                         hex(kE1) + ",00000000,00000101,00000102\n" +
                         "a,T,20080000,-1\n"
                         "a,T,20080000,12\n");
    EXPECT_EQ(watched, (std::vector<uint32_t>{kQ + 0xE0, kQ + 0xE0, kQ + 0xE0, kQ + 0xE0}));
}

// The log is at its path as the game runs: every 120th player line hands what came before
// to the system (a killed run keeps it); the rest goes at the close.
TEST_F(PlayLog, Every120thPlayerLineHandsTheLogOverAtItsPath) {
    auto lines_at_path = [&] {
        std::ifstream in(tmp / "play.log");
        int p_lines = 0;
        for (std::string line; std::getline(in, line);) p_lines += line.starts_with("p,");
        return p_lines;
    };
    for (int i = 0; i < 119; ++i) player();
    EXPECT_EQ(lines_at_path(), 0);
    player();
    EXPECT_EQ(lines_at_path(), 120);
    player();
    action(kObjects + 0x80000);
    EXPECT_EQ(lines_at_path(), 120);
    const std::string text = log();
    EXPECT_EQ(lines_at_path(), 121);
    EXPECT_TRUE(text.ends_with("a,T,20080000,-1\n")) << text.substr(text.size() - 40);
}

TEST_F(PlayLog, MovedBlocksAreCopiedAgainAndUncommittedOnesSkipped) {
    player();
    const uint32_t moved = kObjects + 0x90000;
    std::memcpy(world.mem + moved, world.mem + kQ, 0x1600);
    put_word(world.mem, moved + 0x40, 1);  // differs from the old copy, but the block moved
    put_word(world.mem, kP + 0xE30, moved);
    put_word(world.mem, kG2 + 0x3C, 0x30000000);  // 'M' on pages that are not committed
    player();
    put_word(world.mem, moved + 0x40, 2);
    put_word(world.mem, kP + 0xE30 + 4, 3);
    player();
    const std::string text = log();
    std::vector<std::string> d_lines;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("d,", 0) == 0) d_lines.push_back(line);
    EXPECT_EQ(d_lines,
              (std::vector<std::string>{"d,T", "d,T;PE30=" + hex(moved), "d,T;PE34=00000003;B40=00000002"}));
}

TEST_F(PlayLog, NoPlayerObjectWritesNothing) {
    put_word(world.mem, kC + 0x690, 0);
    player();
    put_word(world.mem, kC + 0x690, kP);
    put_word(world.mem, kP + 0xE30, 0);
    player();
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(watched.empty());
    EXPECT_EQ(calls(0x0227E138), 2);
}

TEST_F(PlayLog, LongListsAreCutAt4096Elements) {
    const uint32_t first = kObjects + 0x100000;
    std::vector<uint32_t> elements;
    for (uint32_t i = 0; i < 4100; ++i) elements.push_back(first + 0x20 * i);
    set_list(1, elements);
    walk(1);
    const std::string text = log();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4096);
    EXPECT_EQ(text.find(hex(elements[4096])), std::string::npos);
}

// A log in a full, read-only or missing folder, or below a plain file: one line with the
// path and the reason, whether the start or a later write fails; the folder keeps what it
// held, no temporary (on a full disk the log has replaced the older one, holding what fitted).
class PlayLogFaults : public PlayLog, public testing::WithParamInterface<WriteFaultCase> {};

TEST_P(PlayLogFaults, ALogThatCannotBeWrittenIsToldOnceAndLeavesNothing) {
    if (!alone_in_process()) return;
    TempFolder fault_root;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, fault_root.path(), {{"play.log", "an older log\n"}}))
        GTEST_SKIP() << "no mount namespace here";
    setenv("TNRX_PLAY_LOG", f.target("play.log").c_str(), 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const bool started = install_play_log({});
    unsetenv("TNRX_PLAY_LOG");
    for (int i = 0; i < 200; ++i) player();  // more than the stream holds before it writes
    close_play_log();
    close_play_log();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "play log: cannot write " + f.reason("play.log", false) + "\n");
    // Only a log that could be started is announced.
    EXPECT_EQ(out, started ? "play log: " + f.target("play.log").string() + "\n" : "");
    EXPECT_EQ(started, GetParam().fault == WriteFault::full_disk);
    if (started) {
        std::ifstream in(f.folder() / "play.log");
        std::string first;
        std::getline(in, first);
        EXPECT_TRUE(first.starts_with("p,")) << first;
        // Put back, so that the check below covers the rest of the folder.
        std::ofstream(f.folder() / "play.log") << "an older log\n";
    }
    EXPECT_TRUE(f.untouched()) << f.listing();
}
INSTANTIATE_TEST_SUITE_P(Faults, PlayLogFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

}  // namespace
