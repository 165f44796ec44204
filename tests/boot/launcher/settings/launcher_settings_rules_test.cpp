// The settings window's rules apart from the GUI: which entry a stored value shows and
// where a step goes, the window sizes that fit a display, window size texts, the data
// folder's short form, the restart notice, the capture timeout and the hint bar's hints;
// and the on-screen keyboard's text rules and layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/launcher/keyboard/onscreen_keyboard.h"
#include "boot/launcher/settings/held_settings.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "platform/env_vars.h"
#include "tests/fixtures/scoped_env.h"

namespace {

using namespace tnrx::boot;

// Each case carries an index that a lookup has already worked out, and the loop steps it when
// asked and compares the text at the place reached. A wrong lookup and a wrong step therefore both
// show up as a wrong text.
TEST(SettingsChoices, StoredValuesShowTheirEntryAndStepFromIt) {
    struct Case {
        const char* what;
        // The index the stored value shows, worked out while the table of cases is built.
        int shown;
        // 0 checks the entry shown without calling step_index; +1 and -1 are a step right and
        // left.
        int step;
        // The number of entries, which step_index needs to wrap: with 0.5x at index 0, a step of
        // -1 lands on n - 1, the 4x entry.
        int n;
        const char* text_after;
    };
    const auto scales = render_scales();
    const auto limits = frame_limit_choices();
    // The display mode and depth of field rows as the window draws them: the stored word
    // read by the setting's rule, the entry shown by the row's.
    const SettingSpec& mode_spec = setting(SettingKey::display_mode);
    const SettingSpec& dof_spec = setting(SettingKey::depth_of_field);
    const std::vector<SettingChoice> modes = mode_spec.row.choices(RowContext{});
    const std::vector<SettingChoice> dof = dof_spec.row.choices(RowContext{});
    // Reads into a fresh Settings each time, so no case sees what an earlier one stored. The words
    // are matched with their case: "Borderless" does not select the borderless entry and the row
    // shows Windowed.
    const auto shown_for = [](const SettingSpec& def, const std::vector<SettingChoice>& choices,
                              const char* stored) {
        Settings e;
        def.read(e, stored);
        return shown_choice(def, e, choices);
    };
    // A value outside the table (none of the words): the row's default entry.
    Settings odd;
    // Set directly, because shown_for goes through the setting's reader, which takes a stored word
    // and not a number.
    odd.depth_of_field = static_cast<DepthOfField>(9);
    // Taken from the tables, so the wrapping cases follow when an entry is added. The display and
    // depth of field cases give their count as a plain 3 and have to be changed by hand with their
    // tables.
    const int n_scales = static_cast<int>(scales.size());
    const int n_limits = static_cast<int>(limits.size());
    const Case cases[] = {
        // 1.2 matches nothing: "1x (native)" is shown and a step right gives 1.5.
        {"render_scale 1.2 right", render_scale_index(1.2f), +1, n_scales, "1.5x"},
        {"render_scale 0.505 shown", render_scale_index(0.505f), 0, n_scales, "0.5x"},
        {"render_scale 0.5 left wraps", render_scale_index(0.5f), -1, n_scales, "4x"},
        {"render_scale 0.74 within 0.01", render_scale_index(0.74f), 0, n_scales, "0.75x"},
        {"render_scale 0.73 too far", render_scale_index(0.73f), 0, n_scales, "1x (native)"},
        // 75 from a hand-edited file shows "Display refresh"; left gives "Unlimited".
        {"fps_limit 75 left", frame_limit_index(75), -1, n_limits, "Unlimited"},
        {"fps_limit 75 shown", frame_limit_index(75), 0, n_limits, "Display refresh"},
        {"fps_limit -1 right wraps", frame_limit_index(-1), +1, n_limits, "Display refresh"},
        {"fps_limit 144 right", frame_limit_index(144), +1, n_limits, "240"},
        {"display fullscreen right wraps", shown_for(mode_spec, modes, "fullscreen"), +1, 3, "Windowed"},
        {"display Borderless (case) shown", shown_for(mode_spec, modes, "Borderless"), 0, 3, "Windowed"},
        {"depth of field odd value", shown_choice(dof_spec, odd, dof), 0, 3, "Original"},
        {"depth of field original right", shown_for(dof_spec, dof, "original"), +1, 3, "Off"},
    };
    for (const Case& c : cases) {
        const int i = c.step ? step_index(c.shown, c.step, c.n) : c.shown;
        std::string text;
        // The start of the case's name picks the table its index belongs to. A new case must begin
        // with "render", "fps" or "display"; any other name is looked up among the depth of field
        // entries.
        if (std::string(c.what).starts_with("render")) text = scales[i].text;
        else if (std::string(c.what).starts_with("fps")) text = limits[i].text;
        else if (std::string(c.what).starts_with("display")) text = modes[i].text;
        else text = dof[i].text;
        EXPECT_EQ(text, c.text_after) << c.what;
    }
    // The texts are only what the player reads; these two check the value behind the entry. 1.2
    // falls back to 1x and one step on has factor 1.5, and the entry left of "Display refresh"
    // stores -1 for Unlimited.
    EXPECT_EQ(scales[step_index(render_scale_index(1.2f), 1, n_scales)].factor, 1.5f);
    EXPECT_EQ(limits[step_index(frame_limit_index(75), -1, n_limits)].fps_limit, -1);
}

// Sensitivity has no tolerance and no default entry as the render scale has: any value goes to the
// closest one. 0.064 is 0.004 from Medium's 0.06 and 0.016 from High's 0.08, so it shows Medium,
// while 0.0 and 1.0 end on the outermost entries.
TEST(SettingsChoices, SensitivityShowsTheNearestEntry) {
    const auto table = mouse_sensitivities();
    const struct {
        float value;
        const char* shown;
    } cases[] = {{0.06f, "Medium"},   {0.025f, "Low"},    {0.0f, "Low"},
                 {1.0f, "Very high"}, {0.064f, "Medium"}, {0.09f, "High"}};
    for (const auto& c : cases) EXPECT_STREQ(table[sensitivity_index(c.value)].text, c.shown) << c.value;
    // 0.06 shows Medium; a step right stores 0.08; left from Low wraps to Very high.
    EXPECT_EQ(table[step_index(sensitivity_index(0.06f), 1, 4)].value, 0.08f);
    EXPECT_STREQ(table[step_index(sensitivity_index(0.025f), -1, 4)].text, "Very high");
}

// Width and height must both fit, and a size equal to the bounds counts as fitting. 1600x860 drops
// 1600x900 for its height alone, 1920x1040 drops 1920x1080 the same way, and 1920x1080 offers it.
// The huge bounds list the whole table.
TEST(SettingsWindowSizes, OnlyTheSizesThatFitTheUsableBoundsAreOffered) {
    const struct {
        int w, h;
        std::vector<std::string> offered;
    } cases[] = {
        {1600, 860, {"1280x720"}},
        {1000, 600, {"1280x720"}},  // none fits: the one fallback
        {1920, 1040, {"1280x720", "1600x900"}},
        {1920, 1080, {"1280x720", "1600x900", "1920x1080"}},
        {65536, 65536, {"1280x720", "1600x900", "1920x1080", "2560x1440", "3200x1800", "3840x2160"}},
    };
    for (const auto& c : cases) EXPECT_EQ(fitting_window_sizes(c.w, c.h), c.offered) << c.w << "x" << c.h;
    // A stored size that is not offered shows the first; an offered one shows itself.
    const std::vector<std::string> offered = fitting_window_sizes(1920, 1080);
    // Index 0 is also the answer for no match, so a caller cannot tell an absent text from the
    // first entry by the index alone. 2 can only come from a real match.
    EXPECT_EQ(text_index(offered, "2560x1440"), 0);
    EXPECT_EQ(text_index(offered, "1920x1080"), 2);
}

// The whole text has to be a size: digits, a lowercase x, digits, and nothing before or after.
// Signs, a leading space, a missing half, a zero and a number too large for an int are all refused
// rather than repaired.
TEST(SettingsWindowSizes, SizeTextsWithJunkOrNonPositiveNumbersAreRefused) {
    const struct {
        const char* text;
        int w, h;  // 0: refused
    } cases[] = {
        {"1600x900", 1600, 900}, {"1x1", 1, 1},       {"0x720", 0, 0},        {"1280x0", 0, 0},
        {"-1280x720", 0, 0},     {"1280x-720", 0, 0}, {"1280x720junk", 0, 0}, {" 1280x720", 0, 0},
        {"1280", 0, 0},          {"1280x", 0, 0},     {"x720", 0, 0},         {"99999999999x720", 0, 0},
        {"1280X720", 0, 0},      {"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto size = parse_window_size(c.text);
        // The width alone marks a refusal, so a refused case must give 0 for w, even where only
        // the height is bad, as in 1280x0.
        if (c.w == 0) {
            EXPECT_FALSE(size.has_value()) << c.text;
        } else {
            // An assertion that ends the test, since reading width or height through an empty
            // optional is undefined.
            ASSERT_TRUE(size.has_value()) << c.text;
            EXPECT_EQ(size->width, c.w);
            EXPECT_EQ(size->height, c.h);
        }
    }
}

// The row's own enabled callback is held to the same rule for windowed and borderless in
// WindowSizeOffersTheWindowsOwnSize.
TEST(SettingsRows, WindowSizeIsGreyedOutsideWindowedMode) {
    EXPECT_TRUE(window_size_adjustable(DisplayMode::windowed));
    for (DisplayMode mode : {DisplayMode::borderless, DisplayMode::fullscreen})
        EXPECT_FALSE(window_size_adjustable(mode));
}

// A variable the user set before start holds its row for the whole run: the row shows the
// value in force as its subsystem reads it, and its description names the variable. The
// program's own export of a setting, and a TNRX_WINDOW that is no size, hold nothing.
TEST(SettingsRows, ARowAVariableHoldsShowsTheValueInForceAndNamesTheVariable) {
    // Held values are shown as they are in force, not as the nearest entry: 1.3 shows "1.3x",
    // where a stored 1.2 would show "1x (native)". Render scales out of range end at a limit, 9 at
    // 4x and "abc" at 0.25x, which lies below the smallest entry offered. An empty TNRX_AO still
    // holds its row, as off, while an empty TNRX_WINDOW holds nothing.
    const struct Case {
        SettingKey key;
        const char* variable;
        const char* value;
        const char* shown;  // a choice's text; "on" or "off" for a toggle; null: not held
        DepthOfField dof = DepthOfField::original;  // the setting beside TNRX_DOF
    } cases[] = {
        {SettingKey::window_size, "TNRX_WINDOW", "1000x600", "1000x600"},
        {SettingKey::window_size, "TNRX_WINDOW", "2000", nullptr},
        {SettingKey::window_size, "TNRX_WINDOW", "", nullptr},
        {SettingKey::render_scale, "TNRX_RENDER_SCALE", "2", "2x"},
        {SettingKey::render_scale, "TNRX_RENDER_SCALE", "1.3", "1.3x"},
        {SettingKey::render_scale, "TNRX_RENDER_SCALE", "9", "4x"},
        {SettingKey::render_scale, "TNRX_RENDER_SCALE", "abc", "0.25x"},
        {SettingKey::fps_limit, "TNRX_FPS", "4", "4"},
        {SettingKey::fps_limit, "TNRX_FPS", "0.2", "0.2"},
        {SettingKey::fps_limit, "TNRX_FPS", "max", "Unlimited"},
        {SettingKey::fps_limit, "TNRX_FPS", "junk", "Unlimited"},
        {SettingKey::fps_limit, "TNRX_FPS", "game", "Game's own"},
        {SettingKey::vsync, "TNRX_VSYNC", "1", "on"},
        {SettingKey::vsync, "TNRX_VSYNC", "0", "off"},
        {SettingKey::look, "TNRX_LOOK", "ulv", "Ulv (classic)"},
        {SettingKey::look, "TNRX_LOOK", "ULV", "Original"},
        {SettingKey::depth_of_field, "TNRX_DOF", "1", "Enhanced"},
        {SettingKey::depth_of_field, "TNRX_DOF", "0", "Original", DepthOfField::enhanced},
        {SettingKey::depth_of_field, "TNRX_DOF", "0", "Off", DepthOfField::off},
        {SettingKey::ambient_occlusion, "TNRX_AO", "1", "on"},
        {SettingKey::ambient_occlusion, "TNRX_AO", "", "off"},
        {SettingKey::global_illumination, "TNRX_GI", "2", "on"},
        {SettingKey::vignette, "TNRX_VIGNETTE", "0.5", "on"},
        {SettingKey::texture_packs, "TNRX_TEXTURE_PACKS", "0", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        ScopedEnv env;
        env.set(c.variable, c.value);
        Settings s;
        // TNRX_DOF=0 only rules out the enhanced effect, so what the row shows then depends on the
        // setting beside it: enhanced falls back to Original, and off stays Off.
        s.depth_of_field = c.dof;
        const HeldSetting held = held_setting(c.key, s);
        // Has to come before the checks below, which build a std::string from shown; doing that
        // from a null pointer is undefined.
        if (!c.shown) {
            EXPECT_EQ(held.variable, nullptr);
            continue;
        }
        ASSERT_NE(held.variable, nullptr);
        EXPECT_STREQ(held.variable, c.variable);
        // A toggle's value in force is in held.on and the other rows' in held.shown, so each type
        // is checked through its own field.
        if (setting(c.key).type == SettingType::boolean) {
            EXPECT_EQ(held.on, std::string(c.shown) == "on");
        } else {
            EXPECT_EQ(held.shown, c.shown);
        }
        EXPECT_NE(held.description.find(std::string("set by ") + c.variable), std::string::npos)
            << held.description;
        // A row's hint is a pointer that may be null. Where there is one, the held description has
        // to begin with it, so the player still reads what the setting does before learning what
        // holds it.
        if (const std::string* usual = setting(c.key).row.hint) {
            EXPECT_TRUE(held.description.starts_with(*usual)) << held.description;
        }
    }
    {
        ScopedEnv env;
        env.set("TNRX_LOOK", "ulv");
        // The player is told the game's name.
        EXPECT_TRUE(setting(SettingKey::look).row.hint->starts_with("Original is Tarnhold as released. Ulv"));
        // The one place where the full text is compared: the usual hint, a blank line, then the
        // sentence naming the variable. A change to that wording has to be made here too.
        EXPECT_EQ(held_setting(SettingKey::look, Settings{}).description,
                  *setting(SettingKey::look).row.hint +
                      "\n\nFor this run it is set by TNRX_LOOK, which wins over the setting.");
        // The Internal resolution row describes the resolution in force.
        env.set("TNRX_RENDER_SCALE", "2");
        // The 4 is an index in the render scale table, not a factor: 0.5x, 0.75x, 1x, 1.5x, 2x
        // puts 2x at index 4.
        EXPECT_TRUE(held_setting(SettingKey::render_scale, Settings{})
                        .description.starts_with(resolution_description(4)));
        // Exported by the program from config.ini, the variable is the setting itself.
        tnrx::env::set_value_source(tnrx::env::Var::look, "config.ini look");
        // TNRX_LOOK is still "ulv" in the environment here. Only the recorded source differs, and
        // that alone turns the row from held to free.
        EXPECT_EQ(held_setting(SettingKey::look, Settings{}).variable, nullptr);
        // The source was recorded by a free function and not through env, so it is cleared by
        // hand; otherwise later checks in this process could take TNRX_LOOK for the program's own
        // export.
        tnrx::env::set_value_source(tnrx::env::Var::look, nullptr);
    }
    // No variable holds these.
    for (SettingKey key : {SettingKey::display_mode, SettingKey::scaling, SettingKey::bloom})
        EXPECT_EQ(held_setting(key, Settings{}).variable, nullptr);
}

// Apply pushes what is in force: a held effect keeps the variable's value, the game's own
// depth of field beside TNRX_DOF stays the setting's, and the window keeps TNRX_WINDOW's size.
TEST(SettingsRows, ApplyPushesTheValuesTheVariablesHold) {
    ScopedEnv env;
    // Variables inherited from the shell that runs the tests would count as held and spoil the
    // first half, which expects the plain settings to come through.
    for (const char* name : {"TNRX_LOOK", "TNRX_AO", "TNRX_GI", "TNRX_VIGNETTE", "TNRX_DOF",
                             "TNRX_TEXTURE_PACKS", "TNRX_WINDOW"})
        env.unset(name);
    Settings s;
    s.depth_of_field = DepthOfField::off;
    s.window_size = "1600x900";
    // The baseline: with no variable set, the look and the window size are those of the settings.
    // The second call below uses the same s, so each difference comes from the environment.
    LiveSettings live = live_settings_in_force(s);
    EXPECT_FALSE(live.ulv_look);
    EXPECT_EQ(live.window_size, "1600x900");
    env.set("TNRX_LOOK", "ulv");
    env.set("TNRX_AO", "1");
    env.set("TNRX_GI", "1");
    env.set("TNRX_VIGNETTE", "1");
    env.set("TNRX_DOF", "1");
    env.set("TNRX_TEXTURE_PACKS", "0");
    env.set("TNRX_WINDOW", "1000x600");
    // Asked for again because the result is a plain value taken at the time of the call; the
    // earlier one does not follow the variables set since.
    live = live_settings_in_force(s);
    EXPECT_TRUE(live.ulv_look);
    EXPECT_TRUE(live.ambient_occlusion);
    EXPECT_TRUE(live.global_illumination);
    EXPECT_TRUE(live.vignette);
    EXPECT_TRUE(live.enhanced_depth_of_field);
    // The enhanced effect and the game's own are two separate fields. TNRX_DOF=1 turns on the
    // first, while this one still follows the setting, which is off.
    EXPECT_FALSE(live.game_depth_of_field);
    EXPECT_FALSE(live.texture_packs);
    EXPECT_EQ(live.window_size, "1000x600");
    EXPECT_TRUE(live.bloom);  // no variable holds it
}

// The window's own size (dragged, or given by the window manager) is offered among the
// sizes that fit, in order, so the row can show it; a preset size stands once.
TEST(SettingsRows, WindowSizeOffersTheWindowsOwnSize) {
    const SettingSpec& def = setting(SettingKey::window_size);
    const struct {
        // The window's present size as text; empty when there is none to add.
        const char* window;
        std::vector<std::string> offered;
    } cases[] = {
        {"", {"1280x720", "1600x900", "1920x1080"}},
        {"1100x640", {"1100x640", "1280x720", "1600x900", "1920x1080"}},
        {"1600x950", {"1280x720", "1600x900", "1600x950", "1920x1080"}},
        {"1600x900", {"1280x720", "1600x900", "1920x1080"}},
    };
    // The order is by width and then by height: 1100x640 goes before the presets, and 1600x950
    // stands after 1600x900 and before 1920x1080. A window at exactly 1600x900 adds no second
    // entry.
    for (const auto& c : cases) {
        RowContext ctx{1920, 1080, c.window};
        std::vector<std::string> offered;
        for (const SettingChoice& choice : def.row.choices(ctx)) offered.push_back(choice.text);
        EXPECT_EQ(offered, c.offered) << c.window;
    }
    Settings s;
    s.window_size = "1100x640";
    // The choices must come from a context that knows the window's size. Without it 1100x640 would
    // not be among them, and the row would show the first preset, 1280x720, instead.
    const std::vector<SettingChoice> choices = def.row.choices(RowContext{1920, 1080, "1100x640"});
    EXPECT_EQ(choices[shown_choice(def, s, choices)].text, "1100x640");
    // The empty context is enough here, as the display mode in the settings decides; a default
    // Settings is windowed.
    EXPECT_TRUE(def.row.enabled(s, RowContext{}));
    s.display_mode = DisplayMode::borderless;
    EXPECT_FALSE(def.row.enabled(s, RowContext{}));
}

TEST(SettingsRows, ResolutionDescriptionNamesTheTruncatedSize) {
    // The size is the native one times the entry's factor: 1280 x 0.75 = 960 and 720 x 0.75 = 540.
    EXPECT_EQ(
        resolution_description(render_scale_index(0.75f)),
        "The resolution the game renders at, independent of the window: 960x540 (0.75x the native 1280x720). "
        "Higher than your screen supersamples (sharper, slower); lower saves GPU time.");
    // The description is made from the entry's index, so a stored 1.2, which shows as 1x, is
    // described as 1280x720 and not as 1536x864. The entry's text goes in as it is, hence the
    // bracket within a bracket.
    EXPECT_NE(resolution_description(render_scale_index(1.2f)).find(": 1280x720 (1x (native) the native"),
              std::string::npos);
}

TEST(SettingsRows, DataFolderIsShortenedWithoutSplittingACharacter) {
    const std::string p34 = "/home/someone/.local/share/Vanteo1";  // 34 bytes
    const std::string p37 = "/home/someone/.local/share/Vanteo1234";
    // The limits below depend on these exact lengths, so an edit to either path fails here first
    // rather than as a puzzling mismatch further down.
    ASSERT_EQ(p34.size(), 34u);
    ASSERT_EQ(p37.size(), 37u);
    // 34 bytes is the longest text left whole. A longer one becomes "..." and its last 31 bytes,
    // 34 again: of the 37 bytes here the first 6 go. The end is kept because it tells folders
    // apart best.
    EXPECT_EQ(shortened_folder_text(p34), p34);
    EXPECT_EQ(shortened_folder_text(p37), "..." + p37.substr(6));
    EXPECT_EQ(shortened_folder_text(p37).size(), 34u);
    // The cut would fall inside "é" (2 bytes) or "€" (3 bytes): it moves past the character.
    const std::string accented = "/home/someone/" + std::string("\xC3\xA9") + "/share/Vanteo/data/x";
    const std::string euro = "/home/someone/abc/" + std::string("\xE2\x82\xAC") + "/share/Vanteo/data/xy";
    for (const std::string& text : {accented, euro}) {
        const std::string cut = shortened_folder_text(text);
        ASSERT_GE(text.size(), 35u);
        ASSERT_TRUE(cut.starts_with("..."));
        const unsigned char first = static_cast<unsigned char>(cut[3]);
        // In UTF-8 a byte of the form 10xxxxxx continues a character. 0xA9, the second byte of
        // "é", masks to 0x80, so a text starting with it would begin in the middle of a character.
        EXPECT_NE(first & 0xC0, 0x80) << cut;
        EXPECT_LE(cut.size(), 34u);
        EXPECT_TRUE(text.ends_with(cut.substr(3)));
    }
}

TEST(SettingsRestartNotice, ShowsForWhatOnlyTheNextStartApplies) {
    const Settings start;
    const std::vector<std::filesystem::path> games{"/games/a.wua"};
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas in the table convert to because they capture
        // nothing.
        void (*change)(Settings&);
        std::vector<std::filesystem::path> now_games;
        bool due;
    };
    // Look and display mode take effect in the running game, so they call for no notice. The
    // render scale is compared by its stored value and not by the entry shown: 1.0001 still shows
    // "1x (native)" but counts as a change. An empty list of games is not taken for another game.
    const Case cases[] = {
        {"nothing", [](Settings&) {}, games, false},
        {"look", [](Settings& s) { s.look = tnrx::boot::Look::ulv; }, games, false},
        {"display mode", [](Settings& s) { s.display_mode = tnrx::boot::DisplayMode::borderless; }, games,
         false},
        {"vsync", [](Settings& s) { s.vsync = !s.vsync; }, games, true},
        {"fps limit", [](Settings& s) { s.fps_limit = 60; }, games, true},
        // The boot notices are behind the running game: the switch counts from the next start.
        {"skip boot notices", [](Settings& s) { s.skip_boot_notices = !s.skip_boot_notices; }, games, true},
        {"render scale by a hair", [](Settings& s) { s.render_scale = 1.0001f; }, games, true},
        {"another game", [](Settings&) {}, {"/games/b.wua"}, true},
        {"no game paths", [](Settings&) {}, {}, false},
    };
    for (const Case& c : cases) {
        // Starts equal to start, so the case's own change is the only difference the notice can
        // react to.
        Settings now;
        c.change(now);
        EXPECT_EQ(restart_notice_due(now, start, c.now_games, games), c.due) << c.what;
    }
}

// The notice as the window shows it: what config.ini gives the next start against what
// this run started with, where a value whose save failed is pending and counts as unchanged.
TEST(SettingsRestartNotice, FollowsWhatConfigIniGivesTheNextStart) {
    const std::vector<std::filesystem::path> a{"/games/a.wua"}, b{"/games/b.wua"};
    struct Case {
        const char* what;
        // The same setting at three places: in config.ini, in the running program, and when this
        // run began.
        bool saved_vsync, in_force_vsync, at_start_vsync;
        std::vector<std::filesystem::path> saved_games, games;
        bool due;
    };
    // A value counts only when the file and the running program agree on it and it differs from
    // the start. Saved true, in force true, started false is due; if saved and in force differ, a
    // save is pending and nothing is due, whichever of the two matches the start. The game lists
    // follow the same rule, with a as the list at the start.
    const Case cases[] = {
        {"nothing changed", false, false, false, a, a, false},
        {"changed and saved", true, true, false, a, a, true},
        {"changed, the save failed", false, true, false, a, a, false},
        {"the run started with a change whose save failed", false, true, true, a, a, false},
        {"that change saved at last", true, true, true, a, a, false},
        {"changed back, that save failed", true, false, false, a, a, false},
        {"another game, written", false, false, false, b, b, true},
        {"another game, not written", false, false, false, a, b, false},
    };
    for (const Case& c : cases) {
        Settings saved, in_force, at_start;
        saved.vsync = c.saved_vsync;
        in_force.vsync = c.in_force_vsync;
        at_start.vsync = c.at_start_vsync;
        EXPECT_EQ(restart_notice_due(saved, in_force, at_start, c.saved_games, c.games, a), c.due) << c.what;
    }
}

TEST(BindingCapture, EndsOnlyAfterSixSeconds) {
    // Times are in nanoseconds, so six seconds are 6'000'000'000. The limit itself already counts
    // as over, and one nanosecond less does not. A start other than 0 makes sure the difference is
    // measured and not the clock's value.
    const int64_t start = 1'000'000'000;
    const struct {
        int64_t elapsed;
        bool over;
    } cases[] = {{0, false}, {5'999'999'999, false}, {6'000'000'000, true}, {60'000'000'000, true}};
    for (const auto& c : cases) EXPECT_EQ(capture_timed_out(start, start + c.elapsed), c.over) << c.elapsed;
}

// Joins each hint's glyph and text into one string, so a case compares the whole bar at once: a
// hint missing, added or out of order fails as well as a wrong word.
std::vector<std::string> hint_texts(const HintSituation& h) {
    std::vector<std::string> out;
    for (const Hint& hint : hint_list(h)) out.push_back(hint.glyph + " " + hint.text);
    return out;
}

TEST(HintBar, HintsFollowThePageTheFocusAndTheController) {
    struct Case {
        const char* what;
        HintSituation h;
        std::vector<std::string> hints;
    };
    HintSituation base;
    base.settings_page = true;
    // Changes a copy of base, so each case states only how it differs from the settings page used
    // with a keyboard, and none affects the next.
    const auto with = [&](auto change) {
        HintSituation h = base;
        change(h);
        return h;
    };
    const Case cases[] = {
        {"keyboard, nothing to apply", base, {"Enter Select", "Esc Close"}},
        {"capture",
         with([](HintSituation& h) {
             // A capture takes over the bar: Apply is not offered even though a change is waiting.
             h.capture_active = true;
             h.unapplied = true;
         }),
         {"Esc Cancel", "Delete Clear"}},
        {"value row with changes",
         with([](HintSituation& h) {
             h.value_focused = true;
             h.unapplied = true;
         }),
         {"Enter Select", "<> Change", "Ctrl+Enter Apply", "Esc Close"}},
        {"choice row applies",
         with([](HintSituation& h) {
             h.value_focused = true;
             h.unapplied = true;
             // Enter itself applies on such a row, so its hint says Apply and the separate
             // Ctrl+Enter hint goes.
             h.confirm_applies = true;
         }),
         {"Enter Apply", "<> Change", "Esc Close"}},
        {"input tab, a binding cell",
         with([](HintSituation& h) {
             h.settings_tab = 2;
             // The word for Enter is used only on tab 2 of the settings page; the cases below with
             // tab 1 and with the mods page set one too and still get "Select".
             h.enter_does = "Rebind";
         }),
         {"Enter Rebind", "Esc Close"}},
        {"input tab, no row highlighted",
         with([](HintSituation& h) { h.settings_tab = 2; }),
         {"Enter Select", "Esc Close"}},
        {"another tab keeps its own word",
         with([](HintSituation& h) {
             h.settings_tab = 1;
             h.enter_does = "Reset";
         }),
         {"Enter Select", "Esc Close"}},
        {"mods page input tab number",
         with([](HintSituation& h) {
             // Off the settings page everything set below is ignored: the tab number, the word for
             // Enter and the waiting change.
             h.settings_page = false;
             h.settings_tab = 2;
             h.unapplied = true;
             h.enter_does = "Rebind";
         }),
         {"Enter Select", "Esc Close"}},
        {"controller",
         with([](HintSituation& h) {
             // Both labels together switch the bar to a controller's buttons. With no label for
             // the plus button, Apply is shown under "+".
             h.label_a = "A";
             h.label_b = "B";
             h.unapplied = true;
             h.settings_tab = 2;
             h.enter_does = "Rebind";
         }),
         {"A Rebind", "+ Apply", "B Close"}},
        {"controller with its + label",
         with([](HintSituation& h) {
             h.label_a = "Cross";
             h.label_b = "Circle";
             h.label_plus = "Start";
             h.unapplied = true;
         }),
         {"Cross Select", "Start Apply", "Circle Close"}},
        {"only one label is no controller",
         with([](HintSituation& h) { h.label_a = "A"; }),
         {"Enter Select", "Esc Close"}},
    };
    for (const Case& c : cases) EXPECT_EQ(hint_texts(c.h), c.hints) << c.what;
}

TEST(OnscreenKeyboardText, LimitAndSurrogatePairs) {
    // Six letters and one emoji, which takes a surrogate pair in UTF-16: 6 + 2 = 8 units. The
    // limit counts units, not characters.
    std::u16string text = u"abcdef\U0001F600";  // 8 code units
    ASSERT_EQ(text.size(), 8u);
    EXPECT_FALSE(append_unit(text, u'x', 8));
    EXPECT_EQ(text.size(), 8u);
    EXPECT_TRUE(append_unit(text, u'x', 0));  // 0: no limit
    // Takes off the x just added, one unit, so that the text ends in the pair again and the
    // deletion below has to remove both halves, from 8 units to 6.
    text.pop_back();
    delete_last_character(text);
    EXPECT_EQ(text, u"abcdef");
    EXPECT_TRUE(append_unit(text, u' ', 8));
    // A lone surrogate goes on its own; deleting from empty does nothing.
    std::u16string lone = u"a";
    lone.push_back(char16_t(0xDC00));
    delete_last_character(lone);
    EXPECT_EQ(lone, u"a");
    std::u16string empty;
    delete_last_character(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(OnscreenKeyboardText, DrawnTextKeepsPairsWhole) {
    std::u16string lone = u"x";
    // Appended as a number because a string literal may not name a lone surrogate. Having no
    // partner, it is drawn as U+FFFD, the bytes EF BF BD.
    lone.push_back(char16_t(0xD83D));
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"Ab1", "Ab1"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {lone, "x\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyboard_utf8(c.text), c.utf8);
}

TEST(OnscreenKeyboardLayout, NarrowDisplaysShrinkTheKeysDownToThirtyPixels) {
    const struct {
        // W is the display's width and s the scale. The key height is 0.7 of a key's width, kept
        // between 30 and 52 at scale 1: a 600 panel gives (600 - 32 - 54) / 10 = 51.4 and so
        // 35.98, a 260 panel only 12.18, raised to 30, and an 860 panel 54.18, cut to 52. At scale
        // 2 the margins double: (1200 - 64 - 108) / 10 = 102.8.
        float W, s;
        float panel, key_h;
    } cases[] = {
        {1280, 1, 860, 52},                             // wide: 860 panel, key height capped at 52
        {640, 1, 600, (600 - 32 - 54) / 10.0f * 0.7f},  // W - 40 wide
        {300, 1, 260, 30},                              // never below 30
        {1280, 2, 1200, 0.7f * 102.8f},                 // scale 2: W - 80 wide
    };
    for (const auto& c : cases) {
        const KeyboardLayout k = keyboard_layout(c.W, 720, c.s, 20 * c.s, 16 * c.s);
        EXPECT_FLOAT_EQ(k.panel_width, c.panel) << c.W;
        EXPECT_NEAR(k.key_height, c.key_h, 0.01f) << c.W;
        // The panel is centred across and stands 24 scaled pixels above the bottom edge of the 720
        // high display.
        EXPECT_FLOAT_EQ(k.left, (c.W - c.panel) / 2.0f);
        EXPECT_FLOAT_EQ(k.top, 720 - k.panel_height - 24 * c.s);
    }
}

// The labels come in the order type, delete, space, shift, OK. An empty one drops its hint
// together with the gap, and a single label is enough for the controller's text, unlike the hint
// bar, which stays with the keyboard when only label_a is set.
TEST(OnscreenKeyboardHint, ListsTheControllersButtonsOrTheKeyboardWay) {
    EXPECT_EQ(keyboard_hint({}), "Type on your keyboard or click the keys.   Enter OK   Esc cancel");
    EXPECT_EQ(keyboard_hint({"A", "B", "X", "Y", "+"}),
              "A  type     B  delete     Y  space     X  shift     +  OK");
    EXPECT_EQ(keyboard_hint({"", "Circle", "", "", ""}), "Circle  delete");
}

}  // namespace
