// input.ini: the reader over the defaults, its reports of unusable lines, and the writer.

#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/input_state.h"
#include "input/sdl_compat.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/input/fresh_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace tnrx::input {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the input.ini reader and writer on real files in temporary folders and checks the resulting
// state and the exact messages. The load helpers place a file, reset the shared input state, run
// the reader and return what it printed. Tests then look at input_state() directly or through
// text_of, and some call write_controls_file and load the result again. The writer takes no path
// and works on the folder of the last load, so a load has to come first. Accepted files are
// announced on stdout, while refused lines and unreadable files go to stderr.
struct Loaded {
    std::string out, err;
};

// A null text writes nothing and leaves whatever is at input.ini: no file, or something a test has
// put there. The reset comes before the reader, so bindings and options from an earlier load
// cannot pass for results of this one.
Loaded load(const TempFolder& dir, const std::string* text) {
    if (text != nullptr) dir.write("input.ini", *text);
    test::reset_input_state();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load_input_config(dir.path(), false);
    Loaded r;
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// For tests that have a text. A literal nullptr still picks the pointer form above, since that
// needs only a standard conversion and no std::string has to be built.
Loaded load(const TempFolder& dir, const std::string& text) { return load(dir, &text); }

// Tells two cases apart: "(unbound)" means the key has no entry in the map, while "none" means it
// has an entry that does nothing.
std::string text_of(int32_t code) {
    const auto& map = input_state().key_bindings;
    auto it = map.find(code);
    return it == map.end() ? "(unbound)" : binding_text(it->second);
}

TEST(InputIni, MissingFileGivesTheDefaultsSilently) {
    TempFolder dir;
    const Loaded r = load(dir, nullptr);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const InputState& s = input_state();
    EXPECT_EQ(s.key_bindings.size(), 32u);
    EXPECT_EQ(s.controller_bindings.size(), 16u);
    EXPECT_EQ(s.controller_bindings.at(kButtonEast), 0x8000u);
    EXPECT_EQ(s.controller_bindings.at(kButtonStart), 0x0004u);  // start gives MINUS
    EXPECT_EQ(s.controller_bindings.at(kButtonBack), 0x0008u);
    EXPECT_EQ(text_of(kMouseX1), "a+x");
    // The path is set even though no file exists, so that the controls can be written there later.
    EXPECT_EQ(s.config_path, dir / "input.ini");
}

// Something in input.ini's place that cannot be read is told with its reason, never as
// loaded, and the defaults stand as for a missing file.
TEST(InputIni, AFileThatCannotBeReadIsToldAndLeavesTheDefaults) {
    TempFolder dir;
    // A load without a file gives the reference: the defaults that every unreadable kind must
    // leave in place.
    load(dir, nullptr);
    const auto keys = input_state().key_bindings;
    const auto pads = input_state().controller_bindings;
    const std::filesystem::path file = dir / "input.ini";
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        // Clears the object left by the previous kind, which need not be a plain file, so
        // remove_all is used.
        std::filesystem::remove_all(file);
        // The size is 16 * 1048576 + 1 = 16777217 bytes, one more than the 16 MiB limit named in
        // the expected message.
        ASSERT_TRUE(tnrx::fixture::make_unreadable(file, kind, (16u << 20) + 1));
        tnrx::fixture::FifoOpenGuard guard(file, kind);
        const Loaded r = load(dir, nullptr);
        // Opening a FIFO for reading normally blocks until a writer appears, which would hang the
        // program at start. The guard notices a reader that waited.
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "cannot read " + file.string() + ": " +
                             tnrx::fixture::unreadable_reason(kind, "16 MiB") +
                             "; using the default controls\n");
        // The size is asserted first, because the loop below looks only at keys of the reference
        // and would miss an extra one.
        ASSERT_EQ(input_state().key_bindings.size(), keys.size());
        for (const auto& [code, b] : keys) EXPECT_EQ(text_of(code), binding_text(b)) << code;
        EXPECT_EQ(input_state().controller_bindings, pads);
    }
}

TEST(InputIni, DefaultsWrittenReadBackUnchanged) {
    TempFolder dir;
    load(dir, nullptr);
    ASSERT_TRUE(write_controls_file());
    const std::string file = dir.read("input.ini");
    // The name of this key is ";", which starts a comment in the file, so it is written by number.
    EXPECT_THAT(file, HasSubstr("\nscancode_51 = rstick_right\n"));
    EXPECT_THAT(file, HasSubstr("\nA = lstick_left\n"));
    EXPECT_THAT(file, HasSubstr("\nmouse_left = x\n"));
    EXPECT_THAT(file, HasSubstr("\nstart = minus\n"));
    EXPECT_THAT(file, HasSubstr("\nrighttrigger = zr\n"));
    // rfind with position 0 can match only at the very start, so this is a prefix check. The
    // "clear = 1" line makes the file's list complete: without it, a key that was unbound before
    // saving would get its default back at the next load.
    EXPECT_EQ(file.rfind("# Vanteo controls, written by the launcher (Settings > Input). See docs/input.md.\n"
                         "[gamepad]\nlayout = nintendo\ndeadzone = 0.15\n\n"
                         "[mouse]\nsensitivity = 0.05\ninvert_y = 0\nwheel_frames = 3\n\n"
                         "[bindings]\nclear = 1\n",
                         0),
              0u);

    const auto keys = input_state().key_bindings;
    const auto pads = input_state().controller_bindings;
    const Loaded r = load(dir, file);
    EXPECT_THAT(r.err, Not(HasSubstr("ignored")));
    EXPECT_EQ(r.out, "input: loaded " + (dir / "input.ini").string() + "\n");
    ASSERT_EQ(input_state().key_bindings.size(), keys.size());
    for (const auto& [code, b] : keys) EXPECT_EQ(text_of(code), binding_text(b)) << code;
    EXPECT_EQ(input_state().controller_bindings, pads);
    // Nothing but input.ini is left in the folder (the temporary file was renamed).
    int files = 0;
    // A regular file left over from writing would raise this count to 2.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(InputIni, UnusableLinesReportedWithTheirLineNumbers) {
    TempFolder dir;
    // The sixteen lines are one comment, four section headings, one line without '=' and ten that
    // must be refused. The numbers beside them are the ones the reports have to give.
    const std::string file =
        "; comment line\n"      // 1
        "stray = a\n"           // 2: before any section
        "[gamepad]\n"           // 3
        "colour = red\n"        // 4: unknown key
        "deadzone = abc\n"      // 5: not a number
        "[bindings]\n"          // 6
        "NoSuchKey = a\n"       // 7: unknown key name
        "W = jump\n"            // 8: unknown binding
        "S = a + x\n"           // 9: spaces around '+'
        "scancode_99999 = a\n"  // 10: outside SDL's range (would alias a mouse code)
        "scancode_x = a\n"      // 11
        "just text\n"           // 12: no '=', skipped silently
        "[controller]\n"        // 13
        "a = lstick_up\n"       // 14: stick direction refused
        "[Bindings]\n"          // 15
        "Space = a\n";          // 16: not the bindings section
    const Loaded r = load(dir, file);
    const std::string path = (dir / "input.ini").string();
    for (const auto& [line, text] : std::vector<std::pair<int, std::string>>{{2, "stray = a"},
                                                                             {4, "colour = red"},
                                                                             {5, "deadzone = abc"},
                                                                             {7, "NoSuchKey = a"},
                                                                             {8, "W = jump"},
                                                                             {9, "S = a + x"},
                                                                             {10, "scancode_99999 = a"},
                                                                             {11, "scancode_x = a"},
                                                                             {14, "a = lstick_up"},
                                                                             {16, "Space = a"}}) {
        // Matches path, line number and quoted text up to the colon. The reasons after it are
        // checked in the next test.
        EXPECT_THAT(r.err, HasSubstr(path + ":" + std::to_string(line) + ": ignored \"" + text + "\": "));
    }
    // One report line for each of the ten refused lines, so the comment, the headings and "just
    // text" caused no output.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 10);
    // The rest of the file still applies; refused lines change nothing.
    EXPECT_FLOAT_EQ(input_state().deadzone, 0.15f);
    // The refused "W = jump" leaves the default binding of W; it neither removes it nor turns it
    // into "none". Space likewise stays on b, because "[Bindings]" with a capital is not the
    // bindings section.
    EXPECT_EQ(text_of(SDL_SCANCODE_W), "lstick_up");
    EXPECT_EQ(text_of(SDL_SCANCODE_SPACE), "b");
    EXPECT_EQ(text_of(kMouseLeft), "x");
}

// Each ignored line says why, as config.ini's lines do.
TEST(InputIni, IgnoredLinesSayWhy) {
    // Section names, option names and controller button names must match in case, while keyboard
    // names need not: "Invert_Y" is unknown, but "f2" is recognised as F2. For joined names an
    // unknown or empty part is reported before the spaces, so "a + jump" complains about jump and
    // only "a + x" about its spaces.
    const struct {
        const char* section;  // the line before it; empty: none
        const char* line;
        const char* why;
    } cases[] = {
        {"", "stray = a", "before the first section"},
        {"[Bindings]", "Space = a", "no section is named \"Bindings\""},
        {"[]", "x = a", "no section is named \"\""},
        {"[gamepad]", "colour = red", "[gamepad] has no key \"colour\""},
        {"[gamepad]", "deadzone = abc", "the value is not a number"},
        {"[gamepad]", "deadzone = nan", "the value is not a number"},
        {"[mouse]", "Invert_Y = 1", "[mouse] has no key \"Invert_Y\""},
        {"[mouse]", "sensitivity = inf", "the value is not a finite number"},
        {"[mouse]", "wheel_frames = many", "the value is not a whole number"},
        {"[bindings]", "NoSuchKey = a", "no key or mouse button is named \"NoSuchKey\""},
        {"[bindings]", "scancode_99999 = a", "no key or mouse button is named \"scancode_99999\""},
        {"[bindings]", "W = jump", "no game button or stick direction is named \"jump\""},
        {"[bindings]", "F1 = a", "the program keeps F1 for itself: it cannot be bound"},
        {"[bindings]", "f2 = b", "the program keeps F2 for itself: it cannot be bound"},
        {"[bindings]", "scancode_60 = x", "the program keeps F3 for itself: it cannot be bound"},
        {"[bindings]", "Escape = none", "the program keeps Escape for itself: it cannot be bound"},
        {"[bindings]", "F11 = y", "the program keeps F11 for itself: it cannot be bound"},
        {"[bindings]", "S = a + x", "spaces around '+' are not allowed: write a+x"},
        {"[bindings]", "S = A +x+ l", "spaces around '+' are not allowed: write A+x+l"},
        {"[bindings]", "S = a\t+x", "spaces around '+' are not allowed: write a+x"},
        {"[bindings]", "S = a + jump", "no game button is named \"jump\" (only game buttons join with '+')"},
        {"[bindings]", "S = a + + x", "an empty name between '+' signs"},
        {"[controller]", "x = a + lstick_up",
         "no game button is named \"lstick_up\" (only game buttons join with '+')"},
        {"[bindings]", "D = a+lstick_up",
         "no game button is named \"lstick_up\" (only game buttons join with '+')"},
        {"[bindings]", "D = none+a", "no game button is named \"none\" (only game buttons join with '+')"},
        {"[bindings]", "D = a+", "an empty name between '+' signs"},
        {"[controller]", "Q = A", "no controller button is named \"Q\""},
        {"[controller]", "LeftTrigger = a", "no controller button is named \"LeftTrigger\""},
        {"[controller]", "a = lstick_up", "a controller button cannot be bound to a stick direction"},
        {"[controller]", "b = jump", "no game button or stick direction is named \"jump\""},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string head = *c.section ? std::string(c.section) + "\n" : "";
        const Loaded r = load(dir, head + c.line + "\n");
        // With a section heading the tested line is the second of the file, without one the first.
        const std::string line_number = *c.section ? "2" : "1";
        // Compares the whole of stderr, so a second message for the same line would also fail.
        EXPECT_EQ(r.err, (dir / "input.ini").string() + ":" + line_number + ": ignored \"" + c.line +
                             "\": " + c.why + "\n");
    }
}

// A line for a key the program keeps is not taken: the key stays unbound and is not
// written back, where the Input tab would show a binding it cannot make. F9 is kept only
// while TNRX_DUMP_KEY=1 makes it the frame dump's key.
TEST(InputIni, KeysTheProgramKeepsAreNotTakenNorWrittenBack) {
    const std::string text = "[bindings]\nF1 = a\nF9 = b\nF3 = lstick_up\nG = x\n";
    for (const bool dump_key : {false, true}) {
        SCOPED_TRACE(dump_key ? "TNRX_DUMP_KEY=1" : "no dump key");
        ScopedEnv env;
        if (dump_key) env.set("TNRX_DUMP_KEY", "1");
        TempFolder dir;
        const Loaded r = load(dir, text);
        const std::string file = (dir / "input.ini").string();
        EXPECT_THAT(r.err, HasSubstr(file + ":2: ignored \"F1 = a\""));
        EXPECT_THAT(r.err, HasSubstr(file + ":4: ignored \"F3 = lstick_up\""));
        EXPECT_EQ(r.err.find(":3:") != std::string::npos, dump_key) << r.err;
        EXPECT_EQ(text_of(SDL_SCANCODE_F1), "(unbound)");
        EXPECT_EQ(text_of(SDL_SCANCODE_F3), "(unbound)");
        EXPECT_EQ(text_of(SDL_SCANCODE_F9), dump_key ? "(unbound)" : "b");
        EXPECT_EQ(text_of(SDL_SCANCODE_G), "x");
        // Written while the variable is still set, so reader and writer see the same set of kept
        // keys.
        ASSERT_TRUE(write_controls_file());
        const std::string written = dir.read("input.ini");
        EXPECT_EQ(written.find("\nF1 ="), std::string::npos) << written;
        EXPECT_EQ(written.find("\nF3 ="), std::string::npos) << written;
        EXPECT_EQ(written.find("\nF9 = b\n") == std::string::npos, dump_key) << written;
        EXPECT_NE(written.find("\nG = x\n"), std::string::npos) << written;
    }
}

// The file's bytes in a report are shown escaped, whole past a NUL; UTF-8 stays.
TEST(InputIni, ReportsShowControlBytesAndBytesThatAreNoUtf8Escaped) {
    using namespace std::string_literals;
    TempFolder dir;
    // The s suffix makes the joined literal a std::string with its full length. As a plain C
    // string it would end at the NUL in "j\0ump", and the lines after that would never reach the
    // file.
    const Loaded r = load(dir,
                          "[gamepad]\ncolour = \x1b[31mred\n[mouse]\nwheel_frames = \xff\xfe\n"
                          "[bindings]\nW = j\0ump\nW = s\xc3\xa4ngen\n"s);
    const std::string file = (dir / "input.ini").string();
    // The escape byte 0x1b is shown as the four characters \x1b, so a report cannot send control
    // sequences to a terminal. The bytes ff fe are no UTF-8 and are escaped too, while c3 a4 is a
    // valid sequence and passes through unchanged.
    EXPECT_EQ(
        r.err,
        file + ":2: ignored \"colour = \\x1b[31mred\": [gamepad] has no key \"colour\"\n" + file +
            ":4: ignored \"wheel_frames = \\xff\\xfe\": the value is not a whole number\n" + file +
            ":6: ignored \"W = j\\x00ump\": no game button or stick direction is named \"j\\x00ump\"\n" +
            file +
            ":7: ignored \"W = s\xc3\xa4ngen\": no game button or stick direction is named "
            "\"s\xc3\xa4ngen\"\n");
}

// A ';' after a value starts a comment, so the deadzone reads as 0.25. Key names work in either
// case and by number: scancode_4 is the A key, and "Mouse_X2" is found although written with
// capitals.
TEST(InputIni, ValuesCommentsAndOptions) {
    TempFolder dir;
    load(dir,
         "[gamepad]\ndeadzone = 0.25 ; softer\n"
         "[mouse]\nsensitivity = 0.1\ninvert_y = yes\nwheel_frames = 5\n"
         "[bindings]\nW = none\nscancode_4 = A+X\nMouse_X2 = x+a\n");
    const InputState& s = input_state();
    EXPECT_FLOAT_EQ(s.deadzone, 0.25f);
    EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.1f);
    // The word "yes" does not switch this option on.
    EXPECT_FALSE(s.invert_y);
    EXPECT_EQ(s.wheel_frames, 5);
    EXPECT_EQ(text_of(SDL_SCANCODE_W), "none");  // stays in the map, hiding the default
    // Still 32, so the three lines replaced entries that the defaults already had, and W kept its
    // place in the map with an empty binding.
    EXPECT_EQ(s.key_bindings.size(), 32u);
    EXPECT_EQ(text_of(SDL_SCANCODE_A), "a+x");
    EXPECT_EQ(s.key_bindings.at(kMouseX2).bits, 0xA000u);
}

// The value is limited to the range 0 to 0.95 without a report: 7.5 becomes 0.95 and -0.2 becomes
// 0. A number out of range is thus adjusted, while a text that is no number is refused.
TEST(InputIni, DeadzoneIsKeptBelowOne) {
    for (const auto& [value, expected] : std::vector<std::pair<std::string, float>>{
             {"1", 0.95f}, {"7.5", 0.95f}, {"-0.2", 0.0f}, {"0.95", 0.95f}, {"0", 0.0f}}) {
        TempFolder dir;
        const Loaded r = load(dir, "[gamepad]\ndeadzone = " + value + "\n");
        EXPECT_EQ(r.err, "") << value;
        EXPECT_FLOAT_EQ(input_state().deadzone, expected) << value;
    }
}

// nan and inf are spellings that common number parsers accept, so they need their own refusal. The
// three options keep their defaults, and a refused line does not stop the reading of the lines
// after it.
TEST(InputIni, NumbersThatAreNotFiniteAreIgnored) {
    TempFolder dir;
    const Loaded r =
        load(dir, "[gamepad]\ndeadzone = nan\n[mouse]\nsensitivity = inf\nwheel_frames = many\n");
    EXPECT_THAT(r.err, HasSubstr(":2: ignored \"deadzone = nan\""));
    EXPECT_THAT(r.err, HasSubstr(":4: ignored \"sensitivity = inf\""));
    EXPECT_THAT(r.err, HasSubstr(":5: ignored \"wheel_frames = many\""));
    EXPECT_FLOAT_EQ(input_state().deadzone, 0.15f);
    EXPECT_FLOAT_EQ(input_state().mouse_sensitivity, 0.05f);
    EXPECT_EQ(input_state().wheel_frames, 3);
}

// Each clear line empties only the map of its own section, and lines after it add to the empty
// map. One entry is therefore left on each side, and righttrigger now gives b (0x4000) in place of
// its default zr.
TEST(InputIni, ClearLinesEmptyTheirSection) {
    TempFolder dir;
    load(dir, "[bindings]\nclear = 1\nspace = a\n[controller]\nclear = yes\nrighttrigger = b\n");
    const InputState& s = input_state();
    ASSERT_EQ(s.key_bindings.size(), 1u);
    EXPECT_EQ(text_of(SDL_SCANCODE_SPACE), "a");
    ASSERT_EQ(s.controller_bindings.size(), 1u);
    EXPECT_EQ(s.controller_bindings.at(kRightTrigger), 0x4000u);
}

// Lines here change the 16 defaults one by one. start is replaced, guide is accepted without a
// message but not stored, and leftshoulder is taken out: 16 - 1 = 15. On this side "none" removes
// the entry, whereas a key bound to "none" stays in its map.
TEST(InputIni, ControllerLinesOverTheSeededDefaults) {
    TempFolder dir;
    const Loaded r = load(dir, "[controller]\nstart = plus\nguide = a\nleftshoulder = none\n");
    EXPECT_EQ(r.err, "");
    const InputState& s = input_state();
    EXPECT_EQ(s.controller_bindings.size(), 15u);
    EXPECT_EQ(s.controller_bindings.at(kButtonStart), 0x0008u);
    EXPECT_EQ(s.controller_bindings.count(kButtonGuide), 0u);
    EXPECT_EQ(s.controller_bindings.count(kButtonLeftShoulder), 0u);
}

// The controller defaults are put in when the [controller] section is reached, using the layout
// known at that moment. A later layout line changes the flag but does not reseed, since that would
// discard the lines already read, such as "start = plus".
TEST(InputIni, LayoutLineAfterControllerSectionKeepsSeededDefaults) {
    TempFolder dir;
    load(dir, "[controller]\nstart = plus\n[gamepad]\nlayout = xbox\n");
    const InputState& s = input_state();
    EXPECT_FALSE(s.nintendo_layout);
    EXPECT_EQ(s.controller_bindings.at(kButtonEast), 0x8000u);  // nintendo defaults, seeded first
    EXPECT_EQ(s.controller_bindings.at(kButtonSouth), 0x4000u);
}

// The same lines in the other order: the layout is known before the section is reached, so South
// gives a (0x8000) and East gives b (0x4000).
TEST(InputIni, LayoutLineBeforeControllerSectionSeedsItsDefaults) {
    TempFolder other;
    load(other, "[gamepad]\nlayout = xbox\n[controller]\nstart = plus\n");
    EXPECT_EQ(input_state().controller_bindings.at(kButtonSouth), 0x8000u);
    EXPECT_EQ(input_state().controller_bindings.at(kButtonEast), 0x4000u);
}

TEST(InputIni, WriterFailsWithoutLoaderAndKeepsTheOldFile) {
    // This test has not loaded anything yet, and the writer must report failure.
    EXPECT_FALSE(write_controls_file());
    TempFolder dir;
    load(dir, "[mouse]\nwheel_frames = 4\n");
    // input.ini replaced by a folder: the rename fails, the folder stays, no temporary file.
    std::filesystem::remove(dir / "input.ini");
    // The inner folder makes input.ini a folder that is not empty, so a file cannot be renamed
    // over it. The inner folder also shows afterwards that the contents were not touched.
    dir.make_dir("input.ini/keep");
    EXPECT_FALSE(write_controls_file());
    EXPECT_TRUE(std::filesystem::exists(dir / "input.ini/keep"));
    int entries = 0;
    // The iterator does not go into subfolders, so the single entry is input.ini itself. A
    // temporary file left behind by the failed rename would make it 2.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
    EXPECT_EQ(entries, 1);
}

// A key's own name is used only where the reader would get the same key back from it. Scancode 48
// has the name "]", which is harmless at the start of a line and is written as it is, while 46, 47
// and 300 fall back to their numbers.
TEST(InputIni, ScancodeNamesThatCannotBeReadBackAreWrittenByNumber) {
    TempFolder dir;
    // "=", no name at all, and "[" (which would open a section and lose every later line).
    load(dir, "[bindings]\nclear = 1\nscancode_46 = a\nscancode_300 = b\nscancode_47 = x\nscancode_48 = y\n");
    ASSERT_TRUE(write_controls_file());
    const std::string file = dir.read("input.ini");
    EXPECT_THAT(file, HasSubstr("\nscancode_46 = a\n"));
    EXPECT_THAT(file, HasSubstr("\nscancode_300 = b\n"));
    EXPECT_THAT(file, HasSubstr("\nscancode_47 = x\n"));
    EXPECT_THAT(file, HasSubstr("\n] = y\n"));
    const auto written = input_state().key_bindings.size();
    // Reading the written text back must give no report and the same number of keys; a name that
    // was misread would show up as an ignored line or a missing entry.
    const Loaded r = load(dir, file);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(input_state().key_bindings.size(), written);
    EXPECT_EQ(input_state().controller_bindings.size(), 16u);
}

}  // namespace
}  // namespace tnrx::input
