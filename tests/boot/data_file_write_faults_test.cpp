// The player's files in the data folder (config.ini, input.ini, mods.ini) on a disk that
// refuses them: a full disk, a read-only folder, a data folder that is missing (and could
// not be made) and one that is a plain file. Each writer hands back the path and reason of
// the call that failed (the launcher's line and toast are made from it), and leaves the
// folder as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "boot/launcher/mods/quest_packs.h"
#include "boot/settings.h"
#include "input/bindings/input_ini.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

namespace {

using tnrx::boot::AppPaths;
using tnrx::platform::WriteError;

struct DataFileWriter {
    const char* what;
    const char* file;  // its name in the data folder
    // Writes it into `data`; returns what the writer tells of its failure.
    std::function<std::string(const std::filesystem::path& data)> write;
};

std::string text_of(const WriteError& failure) { return failure ? failure.text() : "(written)"; }

const DataFileWriter kWriters[] = {
    {"settings saved", "config.ini",
     [](const std::filesystem::path& data) {
         WriteError failure;
         const bool ok =
             tnrx::boot::save_settings(AppPaths(data / "vanteo", data), tnrx::boot::Settings{}, &failure);
         return ok == !failure ? text_of(failure) : "(a result that disagrees with its failure)";
     }},
    {"game paths installed", "config.ini",
     [](const std::filesystem::path& data) {
         WriteError failure;
         std::string refused;
         tnrx::boot::install_game_paths(AppPaths(data / "vanteo", data), {"/games/title.wua"}, &refused,
                                        &failure);
         return text_of(failure);
     }},
    {"controls", "input.ini",
     [](const std::filesystem::path& data) {
         tnrx::input::load_input_config(data, false);
         WriteError failure;
         tnrx::input::write_controls_file(&failure);
         return text_of(failure);
     }},
    // The launcher's own line, printed once and toasted.
    {"pack modes", "mods.ini",
     [](const std::filesystem::path& data) {
         tnrx::boot::QuestPacks packs;
         packs.data_folder = data;
         packs.pack_modes["Custom"] = tnrx::game::PackMode::off;
         std::vector<std::string> toasts;
         packs.show_toast = [&](std::string t) { toasts.push_back(std::move(t)); };
         testing::internal::CaptureStderr();
         const bool ok = packs.write_mods_ini();
         const std::string err = testing::internal::GetCapturedStderr();
         if (ok) return std::string(err.empty() && toasts.empty() ? "(written)" : "(written, but told)");
         const std::string prefix = "launcher: can't write ";
         if (toasts.size() != 1 || err != toasts[0] + "\n" || !err.starts_with(prefix))
             return "(told as \"" + err + "\", toasts " + std::to_string(toasts.size()) + ")";
         return toasts[0].substr(prefix.size());
     }},
};

TEST(DataFileWriteFaults, EachFailureNamesThePathAndReasonAndLeavesTheFolder) {
    if (!alone_in_process()) return;
    for (const DataFileWriter& writer : kWriters) {
        for (const WriteFaultCase& fault : kWriteFaults) {
            SCOPED_TRACE(std::string(writer.what) + ", " + fault.name);
            TempFolder tmp;
            WriteFaultFolder folder;
            if (!folder.prepare(fault.fault, tmp.path(), {{writer.file, "# the old file\nkeep=1\n"}}))
                GTEST_SKIP() << "no mount namespace here";
            // The data folder is made at start, not by these writers: a missing one is
            // told as the file that could not be written.
            EXPECT_EQ(writer.write(folder.parent()), folder.reason(writer.file, false));
            EXPECT_TRUE(folder.untouched()) << folder.listing();
        }
    }
}

TEST(DataFileWriteFaults, AHealthyFolderTakesEachFileWholeAndNothingBeside) {
    for (const DataFileWriter& writer : kWriters) {
        SCOPED_TRACE(writer.what);
        TempFolder tmp;
        tmp.write(writer.file, "# the old file\n");
        EXPECT_EQ(writer.write(tmp.path()), "(written)");
        EXPECT_NE(tmp.read(writer.file), "# the old file\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
