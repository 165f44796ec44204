// Whole-file replacement under its option sets: the permissions the new file gets, a
// failed rename that leaves the old file and no temporary behind, and a link written
// through.
#include "platform/replace_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/temp_folder.h"

namespace {

using tnrx::platform::ReplaceFileOptions;

mode_t mode_of(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

size_t entries_in(const std::filesystem::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST(ReplaceFileBytes, TheNewFileGetsThePermissionsItsOptionsAskFor) {
    struct Row {
        bool unique_temporary;
        bool keep_permissions;
        mode_t old_mode;  // 0: no old file
        mode_t expected;
    };
    // umask 022 below: a process temporary is opened 0644 less the umask.
    const Row rows[] = {
        {false, true, 0600, 0600}, {false, true, 0, 0644},   {false, false, 0600, 0644},
        {true, true, 0600, 0600},  {true, true, 0640, 0640}, {true, true, 0, 0644},
    };
    const mode_t umask_before = ::umask(022);
    for (const Row& row : rows) {
        TempFolder dir;
        const std::filesystem::path file = dir / "data.bin";
        if (row.old_mode != 0) {
            dir.write("data.bin", "old");
            ASSERT_EQ(::chmod(file.c_str(), row.old_mode), 0);
        }
        ReplaceFileOptions options;
        options.unique_temporary = row.unique_temporary;
        options.keep_permissions = row.keep_permissions;
        int error = -1;
        ASSERT_TRUE(tnrx::platform::replace_file_bytes(file, "new", 3, options, &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(dir.read("data.bin"), "new");
        EXPECT_EQ(mode_of(file), row.expected)
            << row.unique_temporary << row.keep_permissions << " old " << row.old_mode;
        EXPECT_EQ(entries_in(dir.path()), 1u);
    }
    ::umask(umask_before);
}

TEST(ReplaceFileBytes, AFailedRenameReportsItsErrorAndLeavesNoTemporary) {
    for (const bool unique : {false, true}) {
        TempFolder dir;
        // A non-empty folder where the file should be: every step but the rename succeeds.
        dir.write("data.bin/inside", "kept");
        ReplaceFileOptions options;
        options.unique_temporary = unique;
        int error = 0;
        EXPECT_FALSE(tnrx::platform::replace_file_bytes(dir / "data.bin", "new", 3, options, &error));
        EXPECT_TRUE(error == EISDIR || error == ENOTEMPTY || error == EEXIST) << error;
        EXPECT_EQ(dir.read("data.bin/inside"), "kept");
        EXPECT_EQ(entries_in(dir.path()), 1u) << "unique " << unique;
    }
}

TEST(ReplaceFileContents, ALinkStaysALinkAndItsFileIsReplaced) {
    TempFolder dir;
    dir.write("real.ini", "old");
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
    ASSERT_TRUE(tnrx::platform::replace_file_contents(dir / "link.ini", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(dir.read("real.ini"), "new");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

}  // namespace
