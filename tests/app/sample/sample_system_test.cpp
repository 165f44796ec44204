// The sample title's system feature: an alarm whose handler runs twice on the alarm thread
// (re-arming itself once, then releasing the waiting entry), and an export of a module
// acquired through OSDynLoad called through the address it handed out.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

TEST(SampleSystem, AlarmFiresTwiceThenTheAcquiredExportAnswers) {
    TempFolder tmp;
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {"[OSReport] sample: guest thread returned 42\n",
                            "[OSReport] sample: alarm fired 1 of 2, user data 00005A17\n",
                            "[OSReport] sample: alarm fired 2 of 2, user data 00005A17\n",
                            "[OSReport] sample: nn_act.rpl handle 1, persistent id 80000001\n",
                            "[OSReport] sample: exiting with 7\n", "guest called exit(7)\n"});
    EXPECT_EQ(r.out.find("alarm fired 3"), std::string::npos) << r.out;
}

TEST(SampleSystem, TraceShowsTheModuleAcquiredUnderItsShortName) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_TRACE"] = "1";
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.err, {"[import f0] coreinit.OSSetAlarm\n", "[import f0] coreinit.OSWaitEvent\n",
                            "  OSDynLoad_Acquire(\"nn_act\") -> 1\n"});
}

}  // namespace
