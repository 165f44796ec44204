/*
 * Drives the import counter by calling it directly with made-up names, then checks both of its
 * outputs: the lines sent to stderr as calls arrive and the report sent to stdout at the end. The
 * fixture installs the trace before a test and clears the hook, the trace flag and the frame count
 * after it, since these outlive a single test.
 */
#include "app/debug/import_trace.h"

#include <gtest/gtest.h>

#include "runtime/hle/hle_state.h"
#include "runtime/calls/import_stubs.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {

// Counts from a fresh install; the process is left without the hook, as it starts.
struct ImportTraceCounts : testing::Test {
    void SetUp() override { install_import_trace(); }
    void TearDown() override {
        import_trace_hook = nullptr;
        hle_state()->trace = false;
        hle_state()->frame_count = 0;
    }
};

TEST_F(ImportTraceCounts, FirstThreeCallsPrintedAndAllCounted) {
    hle_state()->trace = true;
    hle_state()->frame_count = 7;
    testing::internal::CaptureStderr();
    // The third line for a name carries the note, so calls four and five print nothing yet still
    // count towards the 5 below. The limit is per name: OSReport prints normally afterwards.
    for (int i = 0; i < 5; ++i) trace_import_call("gx2.GX2Flush");
    trace_import_call("coreinit.OSReport");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[import f7] gx2.GX2Flush\n"
              "[import f7] gx2.GX2Flush\n"
              "[import f7] gx2.GX2Flush (further calls not shown)\n"
              "[import f7] coreinit.OSReport\n");
    const auto counts = import_counts_in_report_order();
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], std::make_pair(uint64_t{5}, std::string("gx2.GX2Flush")));
}

TEST_F(ImportTraceCounts, ReportOrdersByCountThenNameDescendingAndTotalsGx2) {
    hle_state()->trace = true;
    testing::internal::CaptureStderr();
    // The gx2 total is 2 + 1 = 3, because gx2x.Other lacks the dot right after gx2. Among the
    // names called once, it sorts ahead of gx2.GX2Init since 'x' is greater than '.'.
    for (const char* name :
         {"gx2.GX2Flush", "gx2.GX2Flush", "gx2x.Other", "coreinit.A", "coreinit.B", "gx2.GX2Init"}) {
        trace_import_call(name);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    print_run_reports();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "import calls: 5 distinct\n"
              "gx2 calls: 3\n"
              "           2 gx2.GX2Flush\n"
              "           1 gx2x.Other\n"
              "           1 gx2.GX2Init\n"
              "           1 coreinit.B\n"
              "           1 coreinit.A\n");
}

TEST(ImportTrace, NoReportWithoutTheTraceAndTheHookIsInstalledOnRequest) {
    hle_state()->trace = false;
    testing::internal::CaptureStdout();
    print_run_reports();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(import_trace_hook, nullptr);
    install_import_trace();
    EXPECT_EQ(import_trace_hook, &trace_import_call);
}

}  // namespace
