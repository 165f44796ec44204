// The sample title's pads feature: the GamePad read by guest code once a frame under a
// press script on the frame clock, and the failed read of the default set-up, which has no
// GamePad. The feature ends a frame after each read and nothing else presents while it
// reads, so read n sees frame n: each scripted state is seen whatever the machine's load.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(SamplePads, ScriptedPressesReachTheGuestInOrder) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_CONTROLLER"] = "gamepad";
    options.env["TNRX_INPUT_SCRIPT"] = "10+20:A;15+5:LSTICK_LEFT|B";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {
                        "input: script with 2 presses\n",
                        "input: the game sees the GamePad\n",
                        // frames 10 to 14: A
                        "[OSReport] sample: pad hold 00008000 trigger 00008000 release 00000000 left x 0\n",
                        // frames 15 to 19: A and B, the left stick full left
                        "[OSReport] sample: pad hold 0000C000 trigger 00004000 release 00000000 left x -1\n",
                        // frames 20 to 29: A alone again
                        "[OSReport] sample: pad hold 00008000 trigger 00000000 release 00004000 left x 0\n",
                        // frame 30: nothing
                        "[OSReport] sample: pad hold 00000000 trigger 00000000 release 00008000 left x 0\n",
                        "[OSReport] sample: pad saw 4 changes\n",
                        "[OSReport] sample: exiting with 7\n",
                    });
}

TEST(SamplePads, TheDefaultSetUpHasNoGamePad) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"input: the game sees a Pro Controller (WPAD channel 0), no GamePad\n",
                     "[OSReport] sample: pad VPADRead 0, error -2\n", "[OSReport] sample: exiting with 7\n"});
    EXPECT_EQ(r.out.find("sample: pad hold"), std::string::npos) << r.out;
}

}  // namespace
