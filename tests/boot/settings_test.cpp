#include "boot/settings.h"
#include "boot/settings_table.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <limits>
#include <locale>
#include <string>

#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "platform/rewrite_temporary.h"

namespace fs = std::filesystem;
using namespace tnrx::boot;

namespace {

const char* kHeader =
    "# Vanteo settings. game = your own dump of Tarnhold (US) + update v32:\n"
    "# a .wua file or game folders (code, content, meta). Several game lines are combined.\n";

const char* kDefaultLines =
    "skip_boot_notices=1\nrender_scale=1\ndisplay_mode=windowed\nwindow_size=1280x720\n"
    "scaling=smooth\nbloom=1\ndepth_of_field=original\nambient_occlusion=0\n"
    "global_illumination=0\nvignette=0\ntexture_packs=1\nlook=original\nfps_limit=0\nvsync=0\n";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(tmp.path()); }
    void write_config(const std::string& text) const { tmp.write("d/config.ini", text); }
    std::string config() const { return tmp.read("d/config.ini"); }
    TempFolder tmp;
    AppPaths paths{tmp / "bin/vanteo", tmp / "d"};
};

TEST_F(SettingsTest, MissingFileGivesDefaultsAndNoGames) {
    EXPECT_EQ(load_settings(paths), Settings{});
    EXPECT_TRUE(game_paths_of(config_game_lines(paths)).empty());
    EXPECT_TRUE(read_key_values(tmp / "d/none.ini").empty());
    ASSERT_TRUE(save_settings(paths, Settings{}));
    EXPECT_EQ(config(), std::string(kHeader) + kDefaultLines);
}

TEST_F(SettingsTest, ReadRulesMapEveryValueToAnAllowedOne) {
    struct Case {
        const char* line;
        std::function<void(Settings&)> expect;  // applied to the defaults
    };
    const Case cases[] = {
        {"render_scale=abc", [](Settings& s) { s.render_scale = 0.25f; }},
        {"render_scale=10", [](Settings& s) { s.render_scale = 4.0f; }},
        {"render_scale=0.3", [](Settings& s) { s.render_scale = 0.3f; }},
        {"render_scale=1.5x", [](Settings& s) { s.render_scale = 1.5f; }},
        {"render_scale=nan", [](Settings& s) { s.render_scale = 0.25f; }},
        {"render_scale=-inf", [](Settings& s) { s.render_scale = 0.25f; }},
        {"render_scale=inf", [](Settings& s) { s.render_scale = 4.0f; }},
        {"render_scale=1e999", [](Settings& s) { s.render_scale = 4.0f; }},
        {"render_scale=1e300", [](Settings& s) { s.render_scale = 4.0f; }},
        {"fps_limit=unlimited", [](Settings& s) { s.fps_limit = -1; }},
        {"fps_limit=-5", [](Settings& s) { s.fps_limit = 0; }},
        {"fps_limit=60fps", [](Settings& s) { s.fps_limit = 60; }},
        {"fps_limit=", [](Settings& s) { s.fps_limit = 0; }},
        {"fps_limit=99999999999999999999",
         [](Settings& s) { s.fps_limit = std::numeric_limits<int32_t>::max(); }},
        {"fps_limit=4294967356", [](Settings& s) { s.fps_limit = std::numeric_limits<int32_t>::max(); }},
        {"display_mode=Fullscreen", [](Settings& s) { s.display_mode = tnrx::boot::DisplayMode::windowed; }},
        {"display_mode=borderless",
         [](Settings& s) { s.display_mode = tnrx::boot::DisplayMode::borderless; }},
        {"depth_of_field=true", [](Settings& s) { s.depth_of_field = tnrx::boot::DepthOfField::original; }},
        {"depth_of_field=2", [](Settings& s) { s.depth_of_field = tnrx::boot::DepthOfField::enhanced; }},
        {"depth_of_field=yes", [](Settings& s) { s.depth_of_field = tnrx::boot::DepthOfField::off; }},
        {"bloom=yes", [](Settings& s) { s.bloom = false; }},
        {"bloom=True", [](Settings& s) { s.bloom = false; }},
        {"vsync=on", [](Settings& s) { s.vsync = true; }},
        {"scaling=Sharp", [](Settings& s) { s.scaling_sharp = false; }},
        {"scaling=sharp", [](Settings& s) { s.scaling_sharp = true; }},
        {"look=ULV", [](Settings& s) { s.look = tnrx::boot::Look::original; }},
        {"look=ulv", [](Settings& s) { s.look = tnrx::boot::Look::ulv; }},
        {"window_size=wide", [](Settings& s) { s.window_size = "wide"; }},
        // Blanks before the size are passed over, as before a number; other text stays.
        {"window_size= 1600x900", [](Settings& s) { s.window_size = "1600x900"; }},
        {"window_size=1600x900 ", [](Settings& s) { s.window_size = "1600x900 "; }},
        {"bloom = 0", [](Settings&) {}},  // the key is "bloom " and unknown
        {"bloom=0\r", [](Settings& s) { s.bloom = false; }},
        {"vignette=1\nvignette=0", [](Settings&) {}},  // the last line wins
        {"# bloom=0\n;vsync=1\nvsync", [](Settings&) {}},
    };
    for (const Case& c : cases) {
        write_config(std::string(c.line) + "\n");
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(load_settings(paths), expected) << c.line;
    }
}

// What load_settings tells about a file, and the settings it gave.
std::string reports_of(const AppPaths& paths, Settings* loaded = nullptr) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    const Settings s = load_settings(paths, out);
    std::fclose(out);
    std::string reports(text, size);
    std::free(text);
    if (loaded) *loaded = s;
    return reports;
}

// Every line that gives nothing and every value read as something else is told once, with
// the file, the line number and why; lines read as written and comments are not.
TEST_F(SettingsTest, LinesItCannotUseAndValuesReadOtherwiseAreTold) {
    const std::string file = config_ini_path(paths).string();
    const struct {
        const char* line;
        const char* told;  // after "<file>:<n>: "; empty: nothing
    } cases[] = {
        {"game = /path", "ignored \"game = /path\": spaces around '=' belong to the key: write game=/path"},
        {"bloom = 0", "ignored \"bloom = 0\": spaces around '=' belong to the key: write bloom=0"},
        {"Bloom=0", "ignored \"Bloom=0\": no setting is named \"Bloom\""},
        {"no pair here", "ignored \"no pair here\": no '='"},
        {"render_scale=abc", "render_scale \"abc\" is not a number; using 0.25"},
        {"render_scale=10", "render_scale \"10\" is outside 0.25 to 4; using 4"},
        {"render_scale=1.5x", "render_scale \"1.5x\" has text after the number; using 1.5"},
        {"render_scale=nan", "render_scale \"nan\" is not a number; using 0.25"},
        {"fps_limit=60fps", "fps_limit \"60fps\" has text after the number; using 60"},
        {"fps_limit=-5", "fps_limit \"-5\" is below 0; using 0"},
        {"fps_limit=", "fps_limit \"\" is not a number; using 0"},
        {"fps_limit=99999999999999999999",
         "fps_limit \"99999999999999999999\" is too large; using 2147483647"},
        {"display_mode=Fullscreen",
         "display_mode \"Fullscreen\" is not windowed, borderless or fullscreen; using windowed"},
        {"depth_of_field=yes", "depth_of_field \"yes\" is not original, off or enhanced; using off"},
        {"look=ULV", "look \"ULV\" is not original or ulv; using original"},
        {"scaling=Sharp", "scaling \"Sharp\" is not smooth or sharp; using smooth"},
        {"bloom=yes", "bloom \"yes\" is not 1 or 0; using 0"},
        {"window_size=1600*900", "window_size \"1600*900\" is not <width>x<height>; using 1600x720"},
        {"window_size=1600x900 ", "window_size \"1600x900 \" has text after the size; using 1600x900"},
        {"window_size=1600x900px", "window_size \"1600x900px\" has text after the size; using 1600x900"},
        {"window_size=1600x 900", "window_size \"1600x 900\" has a space inside the size; using 1600x900"},
        {"window_size=1600 x900", "window_size \"1600 x900\" has a space inside the size; using 1600x720"},
        {"game=", "ignored \"game=\": no path after '='"},
        // Read as written, or a plain alias of a word: nothing to tell.
        {"game=/path", ""},
        {"bloom=off", ""},
        {"vsync=true", ""},
        {"depth_of_field=2", ""},
        {"fps_limit=unlimited", ""},
        {"render_scale=0.3", ""},
        {"window_size=1600x900", ""},
        {"window_size= 1600x900", ""},
        {"window_size=\t1600x900", ""},
        {"# bloom=yes", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        write_config(std::string("# header\n\n") + c.line + "\nvsync=1\n");
        const std::string told = *c.told ? file + ":3: " + c.told + "\n" : "";
        EXPECT_EQ(reports_of(paths), told) << c.line;
    }
    // A quiet load tells nothing and reads the same.
    write_config("game = /path\nrender_scale=abc\n");
    Settings loud;
    EXPECT_NE(reports_of(paths, &loud), "");
    EXPECT_EQ(load_settings(paths, nullptr), loud);
}

// What is there in config.ini's place but cannot be read is told in one line, and the run
// goes on as on a first start: the defaults, no game. A missing file stays silent.
TEST_F(SettingsTest, AConfigIniThatCannotBeReadIsToldAndReadsAsNone) {
    EXPECT_EQ(reports_of(paths), "");
    const fs::path file = config_ini_path(paths);
    fs::create_directories(file.parent_path());
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(file);
        ASSERT_TRUE(tnrx::fixture::make_unreadable(file, kind, (16u << 20) + 1));
        tnrx::fixture::FifoOpenGuard guard(file, kind);
        Settings loaded;
        EXPECT_EQ(reports_of(paths, &loaded), "cannot read " + file.string() + ": " +
                                                  tnrx::fixture::unreadable_reason(kind, "16 MiB") +
                                                  "; using the default settings\n");
        EXPECT_EQ(loaded, Settings{});
        EXPECT_TRUE(config_game_lines(paths).empty());
        EXPECT_TRUE(read_key_values(file).empty());
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
    }
}

// The file's bytes in a report are shown escaped: an escape sequence or bytes that are no
// UTF-8 never reach the terminal raw, a NUL does not cut the line, a backslash is doubled,
// and UTF-8 stays.
TEST_F(SettingsTest, ReportsShowControlBytesAndBytesThatAreNoUtf8Escaped) {
    using namespace std::string_literals;
    const std::string file = config_ini_path(paths).string();
    write_config(
        "render_scale=\x1b[31mred\n"
        "look=\xff\xfe\n"
        "bloom=y\0es\n"s
        "caf\xc3\xa9=1\r\r\n"
        "vsync=\\x1b\n");
    EXPECT_EQ(reports_of(paths),
              file + ":1: render_scale \"\\x1b[31mred\" is not a number; using 0.25\n" + file +
                  ":2: look \"\\xff\\xfe\" is not original or ulv; using original\n" + file +
                  ":3: bloom \"y\\x00es\" is not 1 or 0; using 0\n" + file +
                  ":4: ignored \"caf\xc3\xa9=1\\x0d\": no setting is named \"caf\xc3\xa9\"\n" + file +
                  // The text of an escape, unlike the byte, keeps its backslash doubled.
                  ":5: vsync \"\\\\x1b\" is not 1 or 0; using 0\n");
}

// A key given twice uses its last line: an earlier bad value is told without a value it
// does not use, and names the line that gives the one used.
TEST_F(SettingsTest, AValueALaterLineReplacesClaimsNoValue) {
    const std::string file = config_ini_path(paths).string();
    const struct {
        const char* text;
        const char* told;  // each line after "<file>:"
        std::function<void(Settings&)> expect;
    } cases[] = {
        {"bloom=yes\nvsync=1\nbloom=1\n", "1: bloom \"yes\" is not 1 or 0; line 3 sets the value used\n",
         [](Settings& s) { s.vsync = true; }},
        {"fps_limit=60fps\nfps_limit=-5\n",
         "1: fps_limit \"60fps\" has text after the number; line 2 sets the value used\n"
         "2: fps_limit \"-5\" is below 0; using 0\n",
         [](Settings&) {}},
        {"look=ULV\nlook=ulv\nlook=ulv\n",
         "1: look \"ULV\" is not original or ulv; line 3 sets the value used\n",
         [](Settings& s) { s.look = tnrx::boot::Look::ulv; }},
        {"window_size=big\nwindow_size=1600x900\n",
         "1: window_size \"big\" is not <width>x<height>; line 2 sets the value used\n",
         [](Settings& s) { s.window_size = "1600x900"; }},
        // A later line that only looks alike is another key: the bad line's value is used.
        {"render_scale=abc\nrender_scale =2\n",
         "1: render_scale \"abc\" is not a number; using 0.25\n"
         "2: ignored \"render_scale =2\": spaces around '=' belong to the key: write render_scale=2\n",
         [](Settings& s) { s.render_scale = 0.25f; }},
        // A good line before a bad one: the bad one is used and says so.
        {"bloom=0\nbloom=yes\n", "2: bloom \"yes\" is not 1 or 0; using 0\n",
         [](Settings& s) { s.bloom = false; }},
    };
    for (const auto& c : cases) {
        write_config(c.text);
        std::string told;
        for (std::string rest = c.told; !rest.empty();) {
            const size_t end = rest.find('\n') + 1;
            told += file + ":" + rest.substr(0, end);
            rest.erase(0, end);
        }
        Settings loaded, expected;
        c.expect(expected);
        EXPECT_EQ(reports_of(paths, &loaded), told) << c.text;
        EXPECT_EQ(loaded, expected) << c.text;
    }
}

TEST_F(SettingsTest, KeyValuesSplitAtTheFirstEqualsAndKeepDuplicates) {
    write_config("game=D:\\a=b\n\n#c\nno pair\nx=\ngame=second\r\ngame=");
    const KeyValues expected = {{"game", "D:\\a=b"}, {"x", ""}, {"game", "second"}, {"game", ""}};
    EXPECT_EQ(read_key_values(config_ini_path(paths)), expected);
    EXPECT_EQ(game_paths_of(config_game_lines(paths)), (std::vector<fs::path>{"D:\\a=b", "second"}));
    // Each path with its line, counted over comments, blank lines and other pairs alike.
    const std::vector<ConfigGameLine> lines = config_game_lines(paths);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].path, "D:\\a=b");
    EXPECT_EQ(lines[0].line, 1);
    EXPECT_EQ(lines[1].path, "second");
    EXPECT_EQ(lines[1].line, 6);
}

TEST_F(SettingsTest, SavedValuesReadBackTheSame) {
    Settings s;
    s.skip_boot_notices = false;
    s.render_scale = 0.3f;
    s.display_mode = tnrx::boot::DisplayMode::fullscreen;
    s.window_size = "1600x900";
    s.scaling_sharp = true;
    s.bloom = false;
    s.depth_of_field = tnrx::boot::DepthOfField::enhanced;
    s.ambient_occlusion = s.global_illumination = s.vignette = true;
    s.texture_packs = false;
    s.look = tnrx::boot::Look::ulv;
    s.fps_limit = -1;
    s.vsync = true;
    ASSERT_TRUE(save_settings(paths, s));
    EXPECT_EQ(load_settings(paths), s);
    EXPECT_NE(config().find("\nrender_scale=0.3\n"), std::string::npos);
    EXPECT_NE(config().find("\nfps_limit=unlimited\n"), std::string::npos);

    for (float scale : {0.25f, 0.75f, 1.5f, 2.0f, 1.0f / 3.0f}) {
        s.render_scale = scale;
        s.fps_limit = 144;
        ASSERT_TRUE(save_settings(paths, s));
        EXPECT_EQ(load_settings(paths), s) << scale;
    }
}

TEST_F(SettingsTest, SaveKeepsOnlyGameLinesAndSettings) {
    write_config("# comment\ngame=/dumps/base\nunknown=7\ngame=\nbloom=0\ngame=/dumps/update\n");
    ASSERT_TRUE(save_settings(paths, Settings{}));
    EXPECT_EQ(config(),
              std::string(kHeader) + "game=/dumps/base\ngame=\ngame=/dumps/update\n" + kDefaultLines);
}

TEST_F(SettingsTest, InstallReplacesGameLinesAndKeepsTheOtherPairs) {
    write_config("# comment\ngame=/old\nunknown=7\nbloom=0\nnot a pair\n");
    // A path given twice, also once relative and once absolute, is one line.
    ASSERT_TRUE(install_game_paths(
        paths, {"rel/base", "/abs/update.wua", "/abs/update.wua", (tmp / "rel/base").string()}));
    EXPECT_EQ(config(), std::string(kHeader) + "game=" + (tmp / "rel/base").string() +
                            "\ngame=/abs/update.wua\nunknown=7\nbloom=0\n");
    EXPECT_EQ(game_paths_of(config_game_lines(paths)),
              (std::vector<fs::path>{tmp / "rel/base", "/abs/update.wua"}));
    EXPECT_FALSE(load_settings(paths).bloom);
}

TEST_F(SettingsTest, InstallRefusesAPathALineCannotHold) {
    write_config("game=/old\n");
    for (const char* bad : {"/dumps/a\nfps_limit=5", "/dumps/ends-in-cr\r"}) {
        std::string refused;
        EXPECT_FALSE(install_game_paths(paths, {"/fine", bad}, &refused));
        EXPECT_EQ(refused, bad);
        EXPECT_EQ(config(), "game=/old\n");
    }
}

TEST_F(SettingsTest, WritersReplaceTheFileInsteadOfRewritingIt) {
    write_config("game=/old\n");
    // A reader holding the old file (here a second link to it) keeps the old text whole.
    fs::create_hard_link(tmp / "d/config.ini", tmp / "held.ini");
    ASSERT_TRUE(save_settings(paths, Settings{}));
    ASSERT_TRUE(install_game_paths(paths, {"/new"}));
    EXPECT_EQ(tmp.read("held.ini"), "game=/old\n");
    EXPECT_EQ(game_paths_of(config_game_lines(paths)), std::vector<fs::path>{"/new"});
    for (const auto& entry : fs::directory_iterator(tmp / "d")) {
        EXPECT_EQ(entry.path().filename(), "config.ini") << "left behind: " << entry.path();
    }
}

// A config.ini that is a link to a file elsewhere (a dotfiles folder) stays a link, and the
// file keeps its permissions.
TEST_F(SettingsTest, WritersWriteThroughALinkAndKeepThePermissions) {
    tmp.write("dotfiles/config.ini", "game=/old\n");
    fs::permissions(tmp / "dotfiles/config.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(tmp / "d");
    fs::create_symlink(tmp / "dotfiles/config.ini", tmp / "d/config.ini");
    ASSERT_TRUE(save_settings(paths, Settings{}));
    ASSERT_TRUE(install_game_paths(paths, {"/new"}));
    EXPECT_TRUE(fs::is_symlink(tmp / "d/config.ini"));
    EXPECT_EQ(game_paths_of(config_game_lines(paths)), std::vector<fs::path>{"/new"});
    EXPECT_EQ(fs::status(tmp / "dotfiles/config.ini").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsTest, WriteFailureReportsFalseAndKeepsTheOldFile) {
    write_config("game=/old\n");
    fs::create_directory(tnrx::platform::rewrite_temporary(tmp / "d/config.ini"));
    EXPECT_FALSE(save_settings(paths, Settings{}));
    EXPECT_FALSE(install_game_paths(paths, {"/new"}));
    EXPECT_EQ(config(), "game=/old\n");
}

// Numbers are C-locale text even when the process runs under a locale with a decimal
// comma. The locale is compiled into the test folder; without the locale sources the
// test cannot run.
TEST_F(SettingsTest, NumbersIgnoreTheProcessLocale) {
    const fs::path locales = tmp / "locales";
    fs::create_directories(locales);
    const std::string cmd =
        "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 && !fs::exists(locales / "de_DE.UTF-8")) {
        GTEST_SKIP() << "no locale sources to build a decimal-comma locale";
    }
    setenv("LOCPATH", locales.c_str(), 1);
    std::locale::global(std::locale("de_DE.UTF-8"));  // also sets the C locale
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);      // the comma locale is in force

    write_config("render_scale=0.75\n");
    EXPECT_EQ(load_settings(paths).render_scale, 0.75f);
    Settings s;
    s.render_scale = 1.5f;
    ASSERT_TRUE(save_settings(paths, s));
    EXPECT_NE(config().find("\nrender_scale=1.5\n"), std::string::npos);
}

}  // namespace

// The table's default column is what a fresh record holds, and every entry a settings row
// offers is stored by the key's own reading rule as exactly the entry shown: a row cannot
// offer a value that config.ini would read back as another.
TEST(SettingsTable, DefaultsAndRowEntriesReadBackAsThemselves) {
    const RowContext display{1920, 1080, "1100x640"};  // a window dragged to a size of its own
    for (const SettingSpec& def : settings_table()) {
        EXPECT_EQ(def.write(Settings{}), def.default_text) << def.key;
        Settings from_default;
        EXPECT_EQ(def.read(from_default, def.default_text), "") << def.key;
        EXPECT_EQ(from_default, Settings{}) << def.key;
        if (def.type == SettingType::boolean) continue;
        const std::vector<SettingChoice> choices = def.row.choices(display);
        ASSERT_FALSE(choices.empty()) << def.key;
        for (size_t i = 0; i < choices.size(); ++i) {
            Settings s;
            EXPECT_EQ(def.read(s, choices[i].value), "") << def.key << " " << choices[i].value;
            EXPECT_EQ(def.write(s), choices[i].value) << def.key;
            if (def.row.shown) {
                EXPECT_EQ(def.row.shown(s), static_cast<int>(i)) << def.key << " " << choices[i].value;
            }
        }
    }
}
