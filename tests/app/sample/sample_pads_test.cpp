// The sample title's pads feature: the GamePad read by guest code, a millisecond apart,
// under a press script, and the failed read of the default set-up, which has no GamePad.
// The script's frames are GX2 frames, and this build has no GX2: a headless run of it
// only moves on the 1/60 s clock, which starts when the pad handlers are registered. The
// sample's earlier features take about a second before the pads feature reads, so the
// presses start at frame 150 (2.5 s), and each state lasts 20 frames, so that a guest
// thread held up by a loaded machine still sees every one; the feature reads for 5 s or
// more.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(SamplePads, ScriptedPressesReachTheGuestInOrder) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_CONTROLLER"] = "gamepad";
    options.env["TNRX_INPUT_SCRIPT"] = "150+60:A;170+20:LSTICK_LEFT|B";
    options.env["TNRX_INPUT_CLOCK"] = "time";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {
                               "input: script with 2 presses (1/60 s clock)\n",
                               "input: host controller is the GamePad\n",
                               // frames 150 to 169: A
                               "[OSReport] sample: pad hold 00008000 trigger 00008000 release 00000000 left x 0\n",
                               // frames 170 to 189: A and B, the left stick full left
                               "[OSReport] sample: pad hold 0000C000 trigger 00004000 release 00000000 left x -1\n",
                               // frames 190 to 209: A alone again
                               "[OSReport] sample: pad hold 00008000 trigger 00000000 release 00004000 left x 0\n",
                               // frame 210: nothing
                               "[OSReport] sample: pad hold 00000000 trigger 00000000 release 00008000 left x 0\n",
                               "[OSReport] sample: pad saw 4 changes\n",
                               "[OSReport] sample: exiting with 7\n",
                           });
}

TEST(SamplePads, TheDefaultSetUpHasNoGamePad) {
    TempFolder tmp;
    const RunResult r = run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {"input: host controller is a Pro Controller (WPAD channel 0), no GamePad\n",
                            "[OSReport] sample: pad VPADRead 0, error -2\n",
                            "[OSReport] sample: exiting with 7\n"});
    EXPECT_EQ(r.out.find("sample: pad hold"), std::string::npos) << r.out;
}

}  // namespace
