// The sample title runs with every game patch installed (none of its functions is hooked):
// its exit is the same, the patch logs that need a variable stay silent, and with
// TNRX_TRACE the installers appear in start-up order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(GamePatches, SampleRunIsUnchangedAndTheTraceListsTheInstallersInOrder) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_TRACE"] = "1";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"game patch: install_boot_notice_skip\n", "game patch: install_effect_toggles\n",
                     "game patch: install_swap_wait_skip\n", "game patch: install_camera_fixes\n",
                     "game patch: install_position_step_fix\n", "game patch: install_forced_word_fix\n",
                     "game patch: install_play_log\n", "game patch: install_text_trace\n",
                     "game patch: install_monster_hp\n", "game patch: install_repeat_trigger\n",
                     "game patch: install_item_sets\n", "game patch: register_menu_mouse\n",
                     "game patch: set_capture_callback\n", "calling __rpx_start", "guest called exit(7)\n"});
    for (const char* absent : {"play log:", "text trace:", "item sets", "item box hover",
                               "boot prompts:", "monster hp:", "camera:", "recomp:"}) {
        EXPECT_EQ(r.out.find(absent), std::string::npos) << absent;
        EXPECT_EQ(r.err.find(absent), std::string::npos) << absent;
    }
}

TEST(GamePatches, PlayLogAndTextTraceInstallWithTheirVariables) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_PLAY_LOG"] = (tmp / "play.log").string();
    options.env["TNRX_TRACE_TEXT"] = "1-9";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {"play log: " + (tmp / "play.log").string() + "\n", "text trace: indices 1-9\n",
                            "guest called exit(7)\n"});
    // The log takes its name when the run's end closes it.
    EXPECT_TRUE(std::filesystem::exists(tmp / "play.log"));
    EXPECT_EQ(tmp.read("play.log"), "");
}

}  // namespace
