// Which timed action is due on a pass: shots named by their whole seconds, negative
// times only using up their place, one shot and one toggle per pass.
#include "app/main_loop/timed_actions.h"

#include <gtest/gtest.h>

#include "app/options/settings_env.h"

namespace {

using tnrx::app::next_timed_step;
using tnrx::app::TimedActionPlan;

TEST(TimedActions, ShotsFireInOrderOnePerPassWithTruncatedNames) {
    struct Case {
        std::vector<double> shots;
        double now;
        std::vector<std::optional<std::string>> passes;  // one entry per pass at `now`
    };
    const Case table[] = {
        {{5, 10}, 4.9, {std::nullopt}},
        {{5, 10}, 5.0, {"shot_5.bmp", std::nullopt}},
        {{5, 10}, 11, {"shot_5.bmp", "shot_10.bmp", std::nullopt}},
        {{2.9}, 3, {"shot_2.bmp"}},
        {{3.2, 3.7}, 4, {"shot_3.bmp", "shot_3.bmp", std::nullopt}},
        {{-1, 4}, 0, {std::nullopt, std::nullopt}},
        {{-1, 4}, 4, {std::nullopt, "shot_4.bmp", std::nullopt}},
        {{}, 100, {std::nullopt}},
    };
    for (const Case& c : table) {
        TimedActionPlan plan;
        plan.shots = c.shots;
        for (size_t i = 0; i < c.passes.size(); ++i)
            EXPECT_EQ(next_timed_step(plan, c.now).shot_file, c.passes[i])
                << "now " << c.now << " pass " << i;
    }
}

TEST(TimedActions, SettingsTogglesOnePerPassAndIndependentOfShots) {
    TimedActionPlan plan;
    plan.shots = {1};
    plan.settings = {-2, 1, 1.5};
    auto s = next_timed_step(plan, 2);
    EXPECT_EQ(s.shot_file, "shot_1.bmp");
    EXPECT_FALSE(s.toggle_settings);  // the negative time used its place
    s = next_timed_step(plan, 2);
    EXPECT_FALSE(s.shot_file);
    EXPECT_TRUE(s.toggle_settings);
    EXPECT_TRUE(next_timed_step(plan, 2).toggle_settings);
    EXPECT_FALSE(next_timed_step(plan, 2).toggle_settings);
}

TEST(TimedActions, TheListsAreReadSortedFromTheEnvironment) {
    setenv("TNRX_SHOT", "10,5", 1);
    EXPECT_EQ(tnrx::app::env_number_list(tnrx::env::Var::shot), (std::vector<double>{5, 10}));
    unsetenv("TNRX_SHOT");
}

}  // namespace
