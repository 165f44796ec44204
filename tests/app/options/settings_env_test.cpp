/*
 * Checks how settings become TNRX_ environment variables, and how a list of numbers is read back
 * from one. The first apply_settings_env call records which variables already exist; those keep
 * their values, while the others follow the settings at each later export. Both the environment
 * and that record belong to the whole process, so a test must arrange its variables before its
 * first export, and the fixture resets both around it.
 */
#include "app/options/settings_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using tnrx::app::apply_settings_env;
using tnrx::app::env_number_list;
using tnrx::boot::Settings;

namespace {

// Gives absence a visible text, so it differs from an empty value and no string is built from a
// null pointer.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "<unset>";
}

// Each test starts from the environment the program was given and leaves it so, with the
// exports' memory of user-set variables cleared.
class SettingsEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : tnrx::app::exported_variables()) {
            // The value is copied, because the pointer from getenv may not outlive a later setenv.
            // An empty optional marks a variable that TearDown must remove rather than set to an
            // empty string.
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        // Without this, the record from an earlier test would decide which variables count as the
        // user's here.
        tnrx::app::forget_user_set_variables();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        tnrx::app::forget_user_set_variables();
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Relies on these variables being absent at the start, since one that exists at the first export
// would keep its own value.
TEST_F(SettingsEnv, ExportsEveryVariableFromTheSettings) {
    Settings s;
    s.fps_limit = 30;
    s.vsync = true;
    s.look = tnrx::boot::Look::ulv;
    s.ambient_occlusion = true;
    s.depth_of_field = tnrx::boot::DepthOfField::enhanced;
    s.render_scale = 1.5f;
    s.texture_packs = false;
    apply_settings_env(s, false);
    EXPECT_EQ(env("TNRX_FPS"), "30");
    EXPECT_EQ(env("TNRX_VSYNC"), "1");
    EXPECT_EQ(env("TNRX_LOOK"), "ulv");
    EXPECT_EQ(env("TNRX_AO"), "1");
    EXPECT_EQ(env("TNRX_GI"), "0");
    EXPECT_EQ(env("TNRX_VIGNETTE"), "0");
    EXPECT_EQ(env("TNRX_DOF"), "1");
    // The scale is written with six decimals, so 1.5 becomes 1.500000.
    EXPECT_EQ(env("TNRX_RENDER_SCALE"), "1.500000");
    EXPECT_EQ(env("TNRX_TEXTURE_PACKS"), "0");

    // A negative limit is exported as the word max, unlike 0, which removes the variable.
    s.fps_limit = -1;
    s.depth_of_field = tnrx::boot::DepthOfField::original;
    apply_settings_env(s, false);
    EXPECT_EQ(env("TNRX_FPS"), "max");
    EXPECT_EQ(env("TNRX_DOF"), "0");
}

TEST_F(SettingsEnv, SecondExportCarriesChangesAndNoLimitRemovesTnrxFps) {
    // Removed before the first export so that the variable counts as the program's own and may be
    // changed and deleted later.
    unsetenv("TNRX_FPS");
    Settings s;
    s.fps_limit = 30;
    apply_settings_env(s, false);
    EXPECT_EQ(env("TNRX_FPS"), "30");
    // The frame pacing's line names the setting, not the variable the user never set.
    EXPECT_STREQ(tnrx::env::value_source(tnrx::env::Var::fps), "config.ini fps_limit");
    s.fps_limit = 0;
    apply_settings_env(s, false);
    EXPECT_EQ(env("TNRX_FPS"), "<unset>");
    EXPECT_EQ(tnrx::env::value_source(tnrx::env::Var::fps), nullptr);
}

TEST_F(SettingsEnv, VariablesSetBeforeStartWinOverEveryExport) {
    setenv("TNRX_AO", "0", 1);
    setenv("TNRX_LOOK", "mine", 1);
    Settings s;
    s.ambient_occlusion = true;
    apply_settings_env(s, false);
    s.vignette = true;
    // This export is headless, yet the vignette still comes through: headless holds back the frame
    // limit and vsync, not the look settings.
    apply_settings_env(s, true);
    EXPECT_EQ(env("TNRX_AO"), "0");
    EXPECT_EQ(env("TNRX_LOOK"), "mine");
    EXPECT_EQ(tnrx::env::value_source(tnrx::env::Var::look), nullptr);
    EXPECT_STREQ(tnrx::env::value_source(tnrx::env::Var::vignette), "config.ini vignette");
    EXPECT_EQ(env("TNRX_VIGNETTE"), "1");
}

TEST_F(SettingsEnv, UserSetIsTakenOnceAtTheFirstExport) {
    unsetenv("TNRX_GI");
    // The record is taken here, while TNRX_GI is absent, so the value set next does not count as
    // the user's.
    apply_settings_env(Settings{}, true);
    // Set by the program itself, so later exports overwrite it.
    setenv("TNRX_GI", "user-too-late", 1);
    Settings s;
    s.global_illumination = true;
    apply_settings_env(s, true);
    EXPECT_EQ(env("TNRX_GI"), "1");
}

// The launcher is told whether TNRX_FPS is the user's: after the export it holds the
// setting's rate as well.
TEST_F(SettingsEnv, SetByUserTellsTheUsersVariablesFromTheExports) {
    setenv("TNRX_FPS", "4", 1);
    unsetenv("TNRX_VSYNC");
    Settings s;
    s.fps_limit = 60;
    s.vsync = true;
    apply_settings_env(s, false);
    EXPECT_EQ(env("TNRX_FPS"), "4");
    EXPECT_EQ(env("TNRX_VSYNC"), "1");
    EXPECT_TRUE(tnrx::app::set_by_user("TNRX_FPS"));
    EXPECT_FALSE(tnrx::app::set_by_user("TNRX_VSYNC"));
}

TEST_F(SettingsEnv, HeadlessNeverSetsFrameLimitOrVsync) {
    unsetenv("TNRX_FPS");
    unsetenv("TNRX_VSYNC");
    Settings s;
    s.fps_limit = 60;
    s.vsync = true;
    apply_settings_env(s, true);
    EXPECT_EQ(env("TNRX_FPS"), "<unset>");
    EXPECT_EQ(env("TNRX_VSYNC"), "<unset>");
    // Shows that the export did run, so the two missing variables were left out on purpose.
    EXPECT_EQ(env("TNRX_LOOK"), "original");
}

TEST(EnvNumberList, ParsesSeparatedNumbersAndSortsThem) {
    struct Case {
        const char* text;  // null: unset
        std::vector<double> expected;
    };
    // One character of any kind is skipped after each number, then the next must parse or reading
    // stops. In "10,,20" the first comma is skipped and the second ends the list at 10; spaces
    // before a number do no harm.
    const Case cases[] = {
        {"10,20;5", {5, 10, 20}},
        {"10,,20", {10}},
        {"10 20", {10, 20}},
        {" 2.5, 1e1", {2.5, 10}},
        {"2.5 ,1e1", {2.5}},  // one character is skipped, then "," stops it
        {"7", {7}},
        {"3,", {3}},
        {"", {}},
        {"abc", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        if (c.text) setenv("TNRX_SHOT", c.text, 1);
        else unsetenv("TNRX_SHOT");
        EXPECT_EQ(env_number_list(tnrx::env::Var::shot), c.expected) << (c.text ? c.text : "unset");
    }
}

}  // namespace
