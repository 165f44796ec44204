// Quest packs in the launcher without a window: mods.ini lines, the synchronisation of
// packs with the save (installs, removals, toasts, a second run that changes nothing,
// save bytes outside the written slots), a hostile quests folder, and the rewrite of the
// running game's in-memory copies of a changed slot.
#include "boot/launcher/mods/quest_packs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "boot/launcher/mods/quests_page.h"
#include "os/fs/fs_state.h"
#include "os/fs/save_read_log.h"
#include "runtime/memory/guest_memory.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"
#include "tests/game/quests/quest_fixtures.h"
#include "tests/gfx/stdout_capture.h"
#include "platform/rewrite_temporary.h"

using namespace tnrx;

namespace {

using namespace tnrx::game;
using namespace quest_fixtures;
using tnrx::boot::QuestPacks;

// The data folder is declared first, so it exists before the packs use it and is removed after
// them.
struct Packs {
    TempFolder data;
    QuestPacks packs;
    std::vector<std::string> toasts;
    // sync_quest_packs sets this back to false, so a test that wants a second full run has to set
    // it again.
    bool rescan = true;

    Packs() {
        packs.data_folder = data.path();
        // The lambda holds this object's address, so a Packs must stay where it was built: in a
        // copy or a moved one, toasts would still go to the old object.
        packs.show_toast = [this](std::string t) { toasts.push_back(std::move(t)); };
    }
    std::filesystem::path quests() const { return data.path() / "quests"; }
    std::filesystem::path save(const char* name) const { return data.path() / "save/80000001" / name; }
};

TEST(QuestPacks, ModsIniLines) {
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        PackMode mode;
        const char* why;  // for a line that sets no mode; empty: said nothing of
    };
    // The key ends at the last '=', so pack.a=b=off names the pack "a=b". One carriage return at
    // the end is dropped and no other space is trimmed: "A " keeps its space as a key, while "
    // all" is refused as a mode. A missing '=' is reported before a wrong prefix, so "just text"
    // gets the first reason and "x=all" the second. Blank lines and comments are refused with an
    // empty reason.
    const Case cases[] = {
        {"pack.My Pack=off", true, "My Pack", PackMode::off, ""},
        {"pack.=all", true, "", PackMode::all, ""},
        {"pack.a=b=off", true, "a=b", PackMode::off, ""},
        {"pack.x=all\r", true, "x", PackMode::all, ""},
        {"pack.A =all", true, "A ", PackMode::all, ""},
        {"pack.x=weird", false, "", PackMode::choose, "\"weird\" is not all, choose or off"},
        {"pack.x=", false, "", PackMode::choose, "\"\" is not all, choose or off"},
        {"pack.x=All", false, "", PackMode::choose, "\"All\" is not all, choose or off"},
        {"pack.A = all", false, "", PackMode::choose,
         "\" all\" is not all, choose or off: write no space after '='"},
        {"pack.A=off\t", false, "", PackMode::choose,
         "\"off\t\" is not all, choose or off: write no space after '='"},
        {"pack", false, "", PackMode::choose, "no '='"},
        {"pack.", false, "", PackMode::choose, "no '='"},
        {"pack.noequals", false, "", PackMode::choose, "no '='"},
        {"just text", false, "", PackMode::choose, "no '='"},
        {"Pack.x=all", false, "", PackMode::choose, "the key is not pack.<folder in quests>"},
        {" pack.x=all", false, "", PackMode::choose, "the key is not pack.<folder in quests>"},
        {"x=all", false, "", PackMode::choose, "the key is not pack.<folder in quests>"},
        {"# Vanteo mods. pack.<folder in quests> = all | choose | off", false, "", PackMode::choose, ""},
        {"; pack.x=off", false, "", PackMode::choose, ""},
        {"", false, "", PackMode::choose, ""},
        {"  \t", false, "", PackMode::choose, ""},
        {"\r", false, "", PackMode::choose, ""},
    };
    for (const Case& c : cases) {
        // The marker shows whether the parser wrote to its outputs. A refused line must leave the
        // key alone but must always set the reason, even if only to an empty one.
        std::string key = "unset", why = "unset";
        PackMode mode = PackMode::choose;
        EXPECT_EQ(tnrx::boot::parse_mods_ini_line(c.line, key, mode, &why), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(why, c.why) << c.line;
            EXPECT_EQ(key, "unset") << c.line;
            // Key and mode are compared for accepted lines only; in the other rows those two
            // columns are fillers.
            continue;
        }
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(mode, c.mode) << c.line;
    }
}

// A line that sets no mode is told with its file and line and changes nothing: the pack
// keeps its default (a save pack's is all) or the mode of an earlier line. The reports are
// told once however often the page reads the file again, and again once it changes.
TEST(QuestPacks, ModsIniLinesThatSetNoModeAreToldOnceAndChangeNothing) {
    Packs p;
    SaveFile dlc;
    dlc.slot(0, quest_bytes("Dlc 1"), "q_1001.quest");
    dlc.write(p.quests() / "DLC/quest1");
    const std::string file = (p.data.path() / "mods.ini").string();
    // The bogus line ends in a carriage return and a line feed, and its report below shows no
    // carriage return. Comment and blank lines are not reported but still count, hence the numbers
    // 2, 4 and 6.
    write_text(p.data.path() / "mods.ini",
               "# Vanteo mods. pack.<folder in quests> = all | choose | off\n"
               "pack.DLC=bogus\r\n"
               "pack.Custom=off\n"
               "junk\n"
               "\n"
               "pack.Custom=maybe\n");
    testing::internal::CaptureStderr();
    p.packs.sync_quest_packs(p.rescan);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              file + ":2: ignored \"pack.DLC=bogus\": \"bogus\" is not all, choose or off\n" +  //
                  file + ":4: ignored \"junk\": no '='\n" +                                     //
                  file + ":6: ignored \"pack.Custom=maybe\": \"maybe\" is not all, choose or off\n");
    // A refused line leaves no entry at all, which is what lets mode_of fall back to the default.
    EXPECT_EQ(p.packs.pack_modes.count("DLC"), 0u);
    ASSERT_EQ(p.packs.quest_library.packs.size(), 1u);
    EXPECT_EQ(p.packs.mode_of(p.packs.quest_library.packs[0]), PackMode::all);
    EXPECT_EQ(p.packs.pack_modes.at("Custom"), PackMode::off);

    testing::internal::CaptureStderr();
    p.packs.read_mods_ini();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The same pack with another wrong mode: the changed content is what makes the reader speak
    // again.
    write_text(p.data.path() / "mods.ini", "pack.DLC=of\n");
    testing::internal::CaptureStderr();
    p.packs.read_mods_ini();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              file + ":1: ignored \"pack.DLC=of\": \"of\" is not all, choose or off\n");
}

// Something in mods.ini's place that cannot be read gives no modes, as a missing file does,
// and is told once with its reason until it changes. (A file over the limit is read as its
// first megabyte, so it is no case here.)
TEST(QuestPacks, AModsIniThatCannotBeReadIsToldOnceAndGivesNoModes) {
    Packs p;
    const std::filesystem::path file = p.data.path() / "mods.ini";
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        if (std::string(kind.name) == "too large") continue;
        SCOPED_TRACE(kind.name);
        // A readable file first puts DLC=off into the modes, so the empty map checked below proves
        // that the unreadable one clears them instead of leaving the old ones in place.
        write_text(file, "pack.DLC=off\n");
        p.packs.read_mods_ini();
        std::filesystem::remove_all(file);
        ASSERT_TRUE(tnrx::fixture::make_unreadable(file, kind, 0));
        // For a FIFO, opening it to read blocks until a writer comes; the guard tells whether the
        // reader got stuck that way.
        tnrx::fixture::FifoOpenGuard guard(file, kind);
        testing::internal::CaptureStderr();
        p.packs.read_mods_ini();
        // The second read finds the same state and must add nothing to the one message expected
        // below.
        p.packs.read_mods_ini();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot read " + file.string() + ": " +
                                                              tnrx::fixture::unreadable_reason(kind, "") +
                                                              "; every pack keeps its default mode\n");
        EXPECT_TRUE(p.packs.pack_modes.empty());
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
        // The next kind starts by writing a normal file at this path, which whatever was put there
        // would prevent.
        std::filesystem::remove_all(file);
    }
    // The file is now missing, which counts as having no settings and is not reported.
    testing::internal::CaptureStderr();
    p.packs.read_mods_ini();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A NUL, control bytes or bytes that are no UTF-8 in the file: each report is told whole
// and escaped, and the lines after it are told too, at the first read and after a change.
// One carriage return ends a line; a second one is part of the mode.
TEST(QuestPacks, ModsIniReportsAreToldWholeAndEscaped) {
    using namespace std::string_literals;
    Packs p;
    const std::string file = (p.data.path() / "mods.ini").string();
    // The s suffix keeps the whole text; as a plain C string it would end at the NUL after
    // "pack.A=o".
    write_text(p.data.path() / "mods.ini",
               "pack.A=o\0ff\npack.B=all\r\r\npack.C=\x1b[2J\xff\npack.D=off\r\n"
               "pack.E=caf\xc3\xa9\n"s);
    const std::string told =
        file + ":1: ignored \"pack.A=o\\x00ff\": \"o\\x00ff\" is not all, choose or off\n" + file +
        ":2: ignored \"pack.B=all\\x0d\": \"all\\x0d\" is not all, choose or off\n" + file +
        ":3: ignored \"pack.C=\\x1b[2J\\xff\": \"\\x1b[2J\\xff\" is not all, choose or off\n" + file +
        ":5: ignored \"pack.E=caf\xc3\xa9\": \"caf\xc3\xa9\" is not all, choose or off\n";
    testing::internal::CaptureStderr();
    p.packs.read_mods_ini();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
    // Only D has a valid line. B must be absent: taking it as all would mean the second carriage
    // return had been trimmed too.
    EXPECT_EQ(p.packs.pack_modes, (std::map<std::string, PackMode>{{"D", PackMode::off}}));

    write_text(p.data.path() / "mods.ini", "pack.A=o\0ff\npack.F=x\n"s);
    testing::internal::CaptureStderr();
    p.packs.read_mods_ini();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              file + ":1: ignored \"pack.A=o\\x00ff\": \"o\\x00ff\" is not all, choose or off\n" + file +
                  ":2: ignored \"pack.F=x\": \"x\" is not all, choose or off\n");
}

TEST(QuestPacks, TheQuestFolderLinkIsAPercentEncodedFileUrl) {
    struct Case {
        const char* folder;
        const char* url;
    };
    // Encoding goes byte by byte with upper-case hex digits, so the two-byte character becomes
    // %C3%A9. Slashes stay, and a percent sign is itself encoded, or "100%" would be read as the
    // start of an escape.
    const Case cases[] = {
        {"/home/u/data/quests", "file:///home/u/data/quests"},
        {"/home/u/My Games/quests", "file:///home/u/My%20Games/quests"},
        {"/tmp/a#b/100%/why?", "file:///tmp/a%23b/100%25/why%3F"},
        {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
    };
    for (const Case& c : cases) EXPECT_EQ(tnrx::boot::folder_url(c.folder), c.url) << c.folder;
}

TEST(QuestPacks, ModsIniRoundTripThroughAReplacedFile) {
    Packs p;
    // The last line for a pack wins: B is off first and all afterwards, which leaves two entries.
    write_text(p.data.path() / "mods.ini", "pack.B=off\npack.A=all\r\npack.B=all\n");
    p.packs.read_mods_ini();
    EXPECT_EQ(p.packs.pack_modes.size(), 2u);
    EXPECT_EQ(p.packs.pack_modes["B"], PackMode::all);
    // Written out, this entry would become the two lines "pack.C" and "pack.A=off", and the
    // second, standing after pack.A=all, would switch pack A off at the next read.
    p.packs.pack_modes["C\npack.A"] = PackMode::off;  // a folder name with a line break is not written
    p.packs.pack_modes["Z"] = PackMode::choose;
    p.packs.write_mods_ini();
    // The written file has the comment line first, then the packs in the map's key order, with
    // plain line feeds even where the read file had a carriage return.
    const std::vector<uint8_t> bytes = read_all(p.data.path() / "mods.ini");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "# Vanteo mods. pack.<folder in quests> = all | choose | "
              "off\npack.A=all\npack.B=all\npack.Z=choose\n");
    // The rewrite goes through a temporary file, which must not be left next to the finished one.
    for (const auto& entry : std::filesystem::directory_iterator(p.data.path()))
        EXPECT_FALSE(tnrx::platform::is_rewrite_temporary(entry.path().filename().string())) << entry.path();
}

// A save pack (two quests in a save file), a custom pack with pack.json
// (two quests) and an off pack whose quest is installed.
void build_scene(Packs& p) {
    SaveFile dlc;
    // The two numbers lead to different save files: q_1001 ends up in quest1 and q_60001 in
    // quest4.
    dlc.slot(0, quest_bytes("Dlc 1"), "q_1001.quest").slot(1, quest_bytes("Dlc 60001"), "q_60001.quest");
    dlc.write(p.quests() / "DLC/quest1");
    write_file(p.quests() / "Custom/q_2001.quest", quest_bytes("Custom 1"));
    write_file(p.quests() / "Custom/q_2002.quest", quest_bytes("Custom 2"));
    write_text(p.quests() / "Custom/pack.json", R"({"name": "Custom Hunts", "author": "Me"})");
    write_file(p.quests() / "Old/q_3001.quest", quest_bytes("Old 1"));
    // DLC has no line because a save pack defaults to all; Custom consists of loose quest files
    // and needs its line to be installed.
    write_text(p.data.path() / "mods.ini", "pack.Custom=all\npack.Old=off\n");
    SaveFile q1;
    // Slot 1 is left free between two used ones, so the test can see that installs fill the gap
    // and pass over slot 2, which is cleared only later.
    q1.slot(0, quest_bytes("Own"), "q_500.quest").slot(2, quest_bytes("Old 1"), "q_3001.quest");
    q1.write(p.save("quest1"));
    SaveFile().write(p.save("quest2"));
    SaveFile().write(p.save("quest3"));
    SaveFile().write(p.save("quest4"));
}

TEST(QuestPacks, SyncInstallsAllPacksRemovesOffPacksAndASecondRunChangesNothing) {
    Packs p;
    build_scene(p);
    std::vector<std::vector<uint8_t>> before;
    for (const char* f : kSaveQuestFiles) before.push_back(read_all(p.save(f)));

    p.packs.sync_quest_packs(p.rescan);
    EXPECT_FALSE(p.rescan);
    // Installed are q_2001, q_2002, q_1001 and q_60001; removed is q_3001, whose pack is off.
    ASSERT_EQ(p.toasts, (std::vector<std::string>{"Quest packs: 4 installed, 1 removed"}));
    EXPECT_FALSE(p.packs.save_reload_needed);  // no game memory yet

    // The packs' event quests land in the free slots of quest1 in pack order (Custom, then
    // DLC); the off pack's slot 2 is cleared after them.
    const std::vector<uint8_t> q1 = read_all(p.save("quest1"));
    std::vector<std::string> names;
    // Free at install time were slots 1, 3 and 4, since slot 2 still held q_3001. They take
    // q_2001, q_2002 and q_1001 in that order, and slot 2 is empty afterwards.
    for (uint64_t i = 0; i < 6; ++i) names.push_back(slot_name(q1.data() + slot_offset(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"q_500.quest", "q_2001.quest", "", "q_2002.quest",
                                               "q_1001.quest", ""}));
    // Removal zeroes the whole slot, not just the name that marks it as used.
    EXPECT_EQ(std::vector<uint8_t>(q1.begin() + slot_offset(2), q1.begin() + slot_offset(3)),
              std::vector<uint8_t>(kSlotBytes, 0));
    const std::vector<uint8_t> q4 = read_all(p.save("quest4"));
    EXPECT_EQ(slot_name(q4.data() + slot_offset(0)), "q_60001.quest");
    // Headers and untouched slots stay byte-identical.
    const std::vector<std::vector<uint64_t>> written = {{1, 2, 3, 4}, {}, {}, {0}};
    for (size_t f = 0; f < 4; ++f) {
        const std::vector<uint8_t> now = read_all(p.save(kSaveQuestFiles[f]));
        ASSERT_EQ(now.size(), before[f].size());
        for (size_t i = 0; i < now.size(); ++i) {
            bool in_written = false;
            // A slot covers the bytes from its own offset up to the next slot's, so the header in
            // front of slot 0 is never excused.
            for (uint64_t s : written[f]) in_written |= i >= slot_offset(s) && i < slot_offset(s + 1);
            if (!in_written) {
                ASSERT_EQ(now[i], before[f][i]) << kSaveQuestFiles[f] << " byte " << i;
            }
        }
    }
    // The four installed quests and the player's own q_500.
    EXPECT_EQ(p.packs.save_quests.size(), 5u);

    std::vector<std::vector<uint8_t>> after;
    for (const char* f : kSaveQuestFiles) after.push_back(read_all(p.save(f)));
    // The first run cleared the flag; setting it again makes the second run look at the folders
    // anew, so that it has a chance to repeat the work.
    p.rescan = true;
    p.packs.sync_quest_packs(p.rescan);
    // Still the one toast of the first run: a run that changes nothing stays silent.
    EXPECT_EQ(p.toasts.size(), 1u);
    for (size_t f = 0; f < 4; ++f)
        EXPECT_EQ(read_all(p.save(kSaveQuestFiles[f])), after[f]) << kSaveQuestFiles[f];
}

TEST(QuestPacks, SyncToastsOnlyAnErrorThatIsNotAMissingSave) {
    {
        Packs p;  // no save yet: no toast
        write_file(p.quests() / "DLC/q_1.quest", quest_bytes("x"));
        // A loose quest file is not installed by default, so without this line there would be
        // nothing to install and the missing save would not be met.
        write_text(p.data.path() / "mods.ini", "pack.DLC=all\n");
        p.packs.sync_quest_packs(p.rescan);
        EXPECT_TRUE(p.toasts.empty());
        EXPECT_TRUE(std::filesystem::is_directory(p.quests()));
    }
    {
        Packs p;
        write_file(p.quests() / "DLC/q_1.quest", quest_bytes("x"));
        write_text(p.data.path() / "mods.ini", "pack.DLC=all\n");
        SaveFile full;
        // Event quests go into quest1 to quest3, which share the 60 slots evenly, 20 in each.
        // Filling all three leaves q_1 no place.
        for (size_t i = 0; i < kSlotsPerFile; ++i)
            full.slot(i, quest_bytes("f"), "q_" + std::to_string(100 + i) + ".quest");
        full.write(p.save("quest1"));
        full.write(p.save("quest2"));
        full.write(p.save("quest3"));
        p.packs.sync_quest_packs(p.rescan);
        EXPECT_EQ(p.toasts, (std::vector<std::string>{"Quest packs: all 60 event quest slots are used"}));
    }
    {
        Packs p;  // nothing to do
        write_file(p.quests() / "Mine/q_1.quest", quest_bytes("x"));
        // The save has free slots, yet nothing is installed: pack Mine has no line in mods.ini and
        // its default does not install by itself. Its quest is still listed in the library.
        SaveFile().write(p.save("quest1"));
        p.packs.sync_quest_packs(p.rescan);
        EXPECT_TRUE(p.toasts.empty());
        EXPECT_EQ(p.packs.quest_library.quests.size(), 1u);
    }
}

// Every file below root except those below skip, with its bytes.
std::map<std::filesystem::path, std::vector<uint8_t>> snapshot(const std::filesystem::path& root,
                                                               const std::filesystem::path& skip) {
    std::map<std::filesystem::path, std::vector<uint8_t>> out;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        if (it->path().string().starts_with(skip.string())) continue;
        // The status of the link itself is taken, and the iterator does not enter linked folders,
        // so the looping links of the hostile folder are recorded as entries and never followed.
        const auto st = it->symlink_status();
        // Contents are kept only for regular files under 1 MiB. Opening a FIFO would block and the
        // 4 GiB file would have to be read whole, so such entries are recorded by path alone.
        if (std::filesystem::is_regular_file(st) && std::filesystem::file_size(it->path()) < (1u << 20))
            out[it->path()] = read_all(it->path());
        else out[it->path()] = {};
    }
    return out;
}

TEST(QuestPacks, HostileQuestsFolderWritesNothingOutsideTheSave) {
    Packs p;
    SaveFile().write(p.save("quest1"));
    SaveFile().write(p.save("quest4"));
    for (int i = 0; i < 500; ++i) {
        // Folder and name are tied to the remainder of i by 4: 1 gives a..b/q_1.quest, 2 gives
        // x/q_2..quest, and 3 puts q_3.quest straight into the quests folder, since ".." is only a
        // marker here and is not used as a path.
        const std::string folder = i % 4 == 0 ? "..pack" : i % 4 == 1 ? "a..b" : i % 4 == 2 ? "x" : "..";
        const std::string name =
            i % 2 ? "q_" + std::to_string(i) + ".quest" : "q_" + std::to_string(i) + "..quest";
        const std::filesystem::path at = folder == ".." ? p.quests() / name : p.quests() / folder / name;
        write_file(at, quest_bytes("h" + std::to_string(i), static_cast<size_t>(4 + (i * 131) % 9000)));
    }
    // Nobody writes to these three FIFOs, so a sync that opened one with a plain blocking read
    // would hang the test.
    ASSERT_EQ(mkfifo((p.quests() / "x/q_9001.quest").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((p.quests() / "x/quest1").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((p.quests() / "x/pack.json").c_str(), 0600), 0);
    write_file(p.quests() / "x/q_9002.quest", {});
    // Truncating upwards sets the length to 4 GiB without writing the data, so the reader has to
    // check the size before it takes the file into memory.
    ASSERT_EQ(truncate((p.quests() / "x/q_9002.quest").c_str(), 4LL << 30), 0);
    // This link points to itself and cannot be resolved; the next one leads from quests/x back to
    // the data folder, so following it would come round to quests again without end and reach the
    // save as well.
    std::filesystem::create_symlink("loop", p.quests() / "x/loop");
    std::filesystem::create_directory_symlink("../..", p.quests() / "x/up");
    // The key is what follows "pack.", so the second line names the folder "..pack" and the third
    // "a..b".
    write_text(p.data.path() / "mods.ini", "pack.x=all\npack...pack=all\npack.a..b=all\n");

    // Taken after the last preparation, mods.ini included, so that any difference found later was
    // made by the sync.
    const auto outside_before = snapshot(p.data.path(), p.data.path() / "save");
    const auto start = std::chrono::steady_clock::now();
    p.packs.sync_quest_packs(p.rescan);
    // The time is printed for information only; no limit is checked.
    std::printf("hostile sync: %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(snapshot(p.data.path(), p.data.path() / "save"), outside_before);
    std::set<std::string> in_save;
    for (const auto& e : std::filesystem::directory_iterator(p.data.path() / "save/80000001"))
        in_save.insert(e.path().filename().string());
    // The missing quest2 and quest3 are not created, and no temporary file stays behind in the
    // save folder.
    EXPECT_EQ(in_save, (std::set<std::string>{"quest1", "quest4"}));
    ASSERT_EQ(p.toasts.size(), 1u);
    // Many more quests are offered than fit: of the event files only quest1 exists, so its 20
    // slots are the limit.
    EXPECT_TRUE(p.toasts[0].starts_with("Quest packs: 20 installed")) << p.toasts[0];
}

// Guest memory with a region that holds a copy of quest1's slots, as the game's read put it,
// and a save-read log that holds none of an earlier test's reads.
class QuestCopies : public ::testing::Test {
protected:
    static constexpr uint32_t kCopy = 0x20000010;  // where byte 40 of quest1 lies
    void SetUp() override {
        tnrx::os::fs_module.renew();
        ASSERT_TRUE(memory.commit_guest_range(0x20000000, 0x40000));
        SaveFile q1;
        q1.slot(0, quest_bytes("Own"), "q_500.quest");
        q1.write(p.save("quest1"));
        SaveFile().write(p.save("quest4"));
        const std::vector<uint8_t> bytes = read_all(p.save("quest1"));
        // The header is left out: memory starts with byte 40 of the file, which is what the offset
        // in slot() makes up for.
        std::copy(bytes.begin() + 40, bytes.end(), memory.base + kCopy);
    }
    // Slot offsets count from the start of the file, while the copy starts at byte 40, hence the
    // subtraction. Slot 1, at 0x2038 in the file, lies at 0x20000010 + 0x2038 - 0x28 = 0x20002020.
    uint8_t* slot(uint64_t index) { return memory.base + kCopy + slot_offset(index) - 40; }

    GuestMemory memory;
    Packs p;
};

TEST_F(QuestCopies, BeforeTheGameReadTheFileNothingIsPatched) {
    std::string error;
    ASSERT_TRUE(
        p.packs.apply_quest_change(QuestEntry(7, "q_7.quest", quest_bytes("Seven"), "f"), false, error));
    // No read of quest1 is in the log, so the change goes to the file alone and no reload is asked
    // for, although memory does hold a matching copy here.
    EXPECT_FALSE(p.packs.save_reload_needed);
    EXPECT_EQ(slot_name(slot(1)), "");
}

TEST_F(QuestCopies, AFoundCopyIsRewrittenAndRemembered) {
    // The logged address is where byte 0 would have gone, 40 bytes before the copy. That is
    // 0x1FFFFFE8, below the committed range, so the search cannot count on finding the header
    // there.
    tnrx::os::log_save_read("/vol/save/80000001/quest1", kCopy - 40, 0, kSaveFileBytes);
    StdoutCapture out;
    std::string error;
    ASSERT_TRUE(
        p.packs.apply_quest_change(QuestEntry(7, "q_7.quest", quest_bytes("Seven"), "f"), false, error));
    EXPECT_FALSE(p.packs.save_reload_needed);
    EXPECT_EQ(slot_name(slot(1)), "q_7.quest");
    EXPECT_EQ(std::memcmp(slot(1), quest_bytes("Seven").data(), 64), 0);
    // What is remembered is the address of byte 40, where the copy begins, and not the address the
    // read was logged with.
    EXPECT_EQ(p.packs.quest_copies["quest1"], (std::vector<uint32_t>{kCopy}));
    // The removal finds the remembered copy without a search.
    ASSERT_TRUE(p.packs.apply_quest_change(QuestEntry(7, "q_7.quest", {}, "f"), true, error));
    EXPECT_EQ(slot_name(slot(1)), "");
    EXPECT_NE(out.text().find("quests: quest1 slot 0x2038: 1 copies in game memory updated\n"),
              std::string::npos);
}

TEST_F(QuestCopies, NoCopyFoundAsksForAReloadAndDoesNotSearchAgainUntilTheNextRead) {
    // The log says quest4 was read, but its slots were never put into memory, so a search is made
    // and finds nothing.
    tnrx::os::log_save_read("/vol/save/80000001/quest4", 0x30000000, 0, kSaveFileBytes);
    StdoutCapture out;
    std::string error;
    ASSERT_TRUE(
        p.packs.apply_quest_change(QuestEntry(60002, "q_60002.quest", quest_bytes("C"), "f"), false, error));
    EXPECT_TRUE(p.packs.save_reload_needed);
    // Holds the number of logged reads already searched for. While it matches the log, another
    // search could not find more, so it is skipped.
    EXPECT_EQ(p.packs.searched_reads["quest4"], 1u);
    SlotChange change;
    // Installs straight into the save file, which yields a second real change to quest4 without
    // going through the patching in apply_quest_change.
    ASSERT_TRUE(install_quest(p.packs.save_user_folder(),
                              QuestEntry(60003, "q_60003.quest", quest_bytes("D"), "f"), nullptr, &change));
    EXPECT_EQ(p.packs.patch_quest_copies(change), 0);
    const std::string text = out.text();
    size_t lines = 0;
    // Stepping one character past each match counts every occurrence of the prefix in the captured
    // output.
    for (size_t at = text.find("quests: quest4"); at != std::string::npos;
         at = text.find("quests: quest4", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);  // the second call returned before searching and printed nothing
}

}  // namespace
