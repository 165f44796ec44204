/*
 * Runs the small decisions behind a main loop through tables of inputs and expected results: why a
 * run ends, when a frame rate is due, how it is worded and which exit limits the environment sets.
 * Time and frame counts are passed in as plain numbers, so no window or clock is needed. Only the
 * exit limits depend on shared state, the process environment, so each value is set just before it
 * is read.
 */
#include "app/main_loop/host_main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tnrx::app;

namespace {

TEST(HostMainLoop, EndOfRunReasonsAndTheirPriority) {
    struct Case {
        bool quit, exit_requested;
        double limit, elapsed;
        EndReason expected;
    };
    // The end is inclusive: with a limit of 2.5 a run goes on at 2.4999 and stops at 2.5. A closed
    // window outranks the time limit, which outranks the frame limit.
    const Case cases[] = {
        {false, false, 0, 100, EndReason::none},   // no limit set
        {false, false, -1, 100, EndReason::none},  // a negative limit is none
        {false, false, 2.5, 2.4999, EndReason::none},
        {false, false, 2.5, 2.5, EndReason::seconds_limit},
        {false, true, 0, 0, EndReason::frames_limit},
        {false, true, 2.5, 3, EndReason::seconds_limit},  // both: the time limit's message
        {true, true, 2.5, 3, EndReason::window_closed},
        {true, false, 0, 0, EndReason::window_closed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_end_of_run(c.quit, c.exit_requested, c.limit, c.elapsed), c.expected)
            << c.quit << c.exit_requested << " " << c.limit << " " << c.elapsed;
    }
    EXPECT_STREQ(end_reason_text(EndReason::window_closed), "window closed");
    EXPECT_STREQ(end_reason_text(EndReason::seconds_limit), "TNRX_EXIT_AFTER_SECONDS reached");
    EXPECT_STREQ(end_reason_text(EndReason::frames_limit), "TNRX_EXIT_AFTER_FRAMES reached");
}

TEST(HostMainLoop, ProfilerFrameRateLineOncePerFiveSecondSpan) {
    struct Case {
        double elapsed, since;
        bool changed;
    };
    // A line is due when a multiple of five seconds lies within the time since the last one. At
    // 5.1 with 0.6 since, the last was at 4.5, so 5 was passed; at 9.9 with 0.5 since, 9.4 is in
    // the same span.
    const Case cases[] = {
        {0.5, 0.5, false}, {4.9, 0.5, false}, {5.1, 0.6, true},
        {5.0, 0.5, true},  {9.9, 0.5, false}, {12.0, 3.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fps_span_changed(c.elapsed, c.since), c.changed) << c.elapsed << " " << c.since;
}

// Below 10 frames a second the title keeps a decimal, and a slow rate is measured over a
// span long enough to hold several frames, so it is neither 0 nor a jump between 0 and 2.
TEST(HostMainLoop, TheTitlesFrameRateStaysSoundWhenSlow) {
    // The choice of format follows the rounded rate: 9.96 rounds to 10.0 and loses its decimal,
    // while 9.9 keeps it.
    const struct {
        double fps;
        const char* text;
    } texts[] = {{60.2, "60 FPS"}, {10, "10 FPS"},   {9.96, "10 FPS"},  {9.9, "9.9 FPS"},
                 {4, "4.0 FPS"},   {0.4, "0.4 FPS"}, {0.04, "0.0 FPS"}, {0, "0.0 FPS"}};
    for (const auto& t : texts) EXPECT_EQ(frame_rate_text(t.fps), t.text) << t.fps;
    // Half a second is enough with 5 frames but not with 1; after 4 seconds the span closes
    // whatever the count, even 0, so a stalled title still updates.
    const struct {
        uint32_t frames;
        double since;
        bool done;
    } spans[] = {{30, 0.5, true}, {30, 0.4, false}, {5, 0.5, true}, {1, 0.5, false},
                 {4, 3.9, false}, {1, 4.0, true},   {0, 4.0, true}};
    for (const auto& s : spans)
        EXPECT_EQ(frame_rate_span_done(s.frames, s.since), s.done) << s.frames << " in " << s.since;
}

TEST(HostMainLoop, ExitLimitsFromTheEnvironment) {
    unsetenv("TNRX_EXIT_AFTER_SECONDS");
    EXPECT_EQ(exit_after_seconds(), 0.0);
    setenv("TNRX_EXIT_AFTER_SECONDS", "0.5", 1);
    EXPECT_EQ(exit_after_seconds(), 0.5);
    // Text without a number gives 0, which check_end_of_run takes as no limit.
    setenv("TNRX_EXIT_AFTER_SECONDS", "soon", 1);
    EXPECT_EQ(exit_after_seconds(), 0.0);

    struct Case {
        const char* text;  // null: unset
        uint32_t frames;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"600", 600},
        {"600 frames", 600},
        {"many", 0},  // no digits: no limit
        {"", 0},
        {"4294967295", 4294967295u},
        {"4294967297", 4294967295u},  // past 32 bits: the largest limit, not 1
        {"99999999999999999999999", 4294967295u},
    };
    for (const Case& c : cases) {
        // The null row has to remove the variable, since setenv needs a string and an empty one is
        // a case of its own.
        if (c.text) setenv("TNRX_EXIT_AFTER_FRAMES", c.text, 1);
        else unsetenv("TNRX_EXIT_AFTER_FRAMES");
        EXPECT_EQ(exit_after_frames(), c.frames) << (c.text ? c.text : "unset");
    }
}

}  // namespace
