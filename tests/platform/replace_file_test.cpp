// Whole-file replacement under its option sets: the permissions the new file gets, a
// failed rename that leaves the old file and no temporary behind, a link written through,
// and temporaries that nothing else can reach or leave behind.
#include "platform/replace_file.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_write.h"
#include "platform/rewrite_temporary.h"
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
        mode_t mask = 022;
    };
    // A new file is 0666 less the umask, whichever temporary made it; an old one keeps its mode.
    const Row rows[] = {
        {false, true, 0600, 0600},     {false, true, 0, 0644},         {false, false, 0600, 0644},
        {true, true, 0600, 0600},      {true, true, 0640, 0640},       {true, true, 0, 0644},
        {true, true, 0, 0640, 027},    {false, true, 0, 0600, 077},    {true, true, 0, 0666, 0},
        {true, true, 0604, 0604, 077}, {true, false, 0600, 0664, 002},
    };
    const mode_t umask_before = ::umask(022);
    for (const Row& row : rows) {
        ::umask(row.mask);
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
        EXPECT_EQ(mode_of(file), row.expected) << row.unique_temporary << row.keep_permissions << " old "
                                               << row.old_mode << " umask " << row.mask;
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

TEST(WriteFile, ALinkStaysALinkAndItsFileIsReplaced) {
    TempFolder dir;
    dir.write("real.ini", "old");
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");
    ASSERT_FALSE(tnrx::platform::write_file(dir / "link.ini", std::string("new")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(dir.read("real.ini"), "new");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// The process's temporary has a name anyone can guess: what is found under it (a link
// planted to another file, a file a killed run of the same process id left) is removed,
// never written through.
TEST(ReplaceFileBytes, WhatLiesUnderTheTemporarysNameIsNeverWrittenThrough) {
    for (const bool planted_link : {true, false}) {
        SCOPED_TRACE(planted_link ? "a planted link" : "a stale file");
        TempFolder dir;
        dir.write("other.txt", "someone else's");
        const std::filesystem::path temp = tnrx::platform::rewrite_temporary(dir / "data.bin");
        if (planted_link) std::filesystem::create_symlink(dir / "other.txt", temp);
        else dir.write(temp.filename(), "left by a killed run");
        int error = -1;
        ASSERT_TRUE(tnrx::platform::replace_file_bytes(dir / "data.bin", "new", 3, {}, &error));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(dir.read("data.bin"), "new");
        EXPECT_EQ(dir.read("other.txt"), "someone else's");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "data.bin"));
        EXPECT_EQ(entries_in(dir.path()), 2u);
    }
}

// A rewrite through a link puts its temporary beside the link's target, a folder the
// start does not sweep: the next write of that file removes what killed writes of it left
// there (only its own, and not while another write runs in that folder).
TEST(WriteFile, ALinkedFilesStaleTemporariesGoWithItsNextWrite) {
    for (const bool other_writer : {false, true}) {
        SCOPED_TRACE(other_writer ? "another write runs there" : "no other write");
        TempFolder dir;
        dir.write("drive/files.sav", "old");
        dir.write("drive/.files.sav.saving-000001", "killed");
        dir.write("drive/.files.sav.saving-Ab3xYz", "killed");
        dir.write("drive/.other.sav.saving-000001", "another file's");
        std::filesystem::create_directories(dir / "data");
        std::filesystem::create_symlink(dir / "drive/files.sav", dir / "data/files.sav");
        std::optional<tnrx::platform::FolderWriteLock> writing;
        if (other_writer) writing.emplace(dir / "drive", LOCK_SH);
        EXPECT_FALSE(tnrx::platform::write_file(dir / "data/files.sav", std::string("new")));
        EXPECT_EQ(dir.read("drive/files.sav"), "new");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "data/files.sav"));
        EXPECT_EQ(entries_in(dir / "drive"), other_writer ? 4u : 2u);
        EXPECT_TRUE(std::filesystem::exists(dir / "drive/.other.sav.saving-000001"));
    }
}

}  // namespace
