/*
 * Checks that reading a file by path yields either its bytes or a stated reason, and does so
 * without blocking. The tests build files and unreadable paths in a temporary folder, read them
 * under a size limit and compare the bytes, size, problem and report text of the returned
 * FileRead. Where only the wording matters, they fill in a FileRead by hand and need no file.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/unreadable_paths.h"

namespace {

using tnrx::platform::BeyondLimit;
using tnrx::platform::FileRead;
using tnrx::platform::read_regular_file;
using tnrx::platform::ReadProblem;

// 16 * 2^20 = 16777216 bytes, which the reason text below must give as 16 MiB.
constexpr uint64_t kLimit = 16u << 20;

TEST(ReadRegularFile, EveryKindOfPathIsReadOrRefusedWithItsReasonAtOnce) {
    TempFolder tmp;
    tmp.write("regular", "a=1\n");
    const FileRead regular = read_regular_file(tmp / "regular", kLimit);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular.bytes, "a=1\n");
    EXPECT_EQ(regular.size, 4u);
    EXPECT_EQ(regular.reason(), "");

    // Nothing there, also below a plain file: missing, the one failure a caller keeps silent.
    for (const char* missing : {"none", "regular/below"}) {
        // The second path fails because its parent is a plain file, a different system error that
        // must count as missing too.
        const FileRead read = read_regular_file(tmp / missing, kLimit);
        EXPECT_TRUE(read.missing()) << missing;
        EXPECT_FALSE(read) << missing;
    }

    int n = 0;
    for (const tnrx::fixture::UnreadableKind& kind : tnrx::fixture::unreadable_kinds()) {
        SCOPED_TRACE(kind.name);
        // The kinds share one folder, so each gets a numbered name of its own.
        const std::filesystem::path at = tmp / ("kind" + std::to_string(n++));
        ASSERT_TRUE(tnrx::fixture::make_unreadable(at, kind, kLimit + 1));
        // The guard has to be in place before the read, since opening a FIFO for reading normally
        // blocks until a writer comes.
        tnrx::fixture::FifoOpenGuard guard(at, kind);
        const FileRead read = read_regular_file(at, kLimit);
        EXPECT_FALSE(guard.waited()) << "the reader waited for a writer";
        EXPECT_FALSE(read);
        EXPECT_FALSE(read.missing());
        EXPECT_TRUE(read.bytes.empty());
        EXPECT_EQ(read.reason(), tnrx::fixture::unreadable_reason(kind, "16 MiB"));
        EXPECT_EQ(tnrx::platform::cannot_read_line(at, read, "using the defaults"),
                  "cannot read " + at.string() + ": " + read.reason() + "; using the defaults");
    }
}

TEST(ReadRegularFile, TheLimitRefusesOrCutsAndItsTextIsRound) {
    TempFolder tmp;
    tmp.write("f", "0123456789");
    EXPECT_TRUE(read_regular_file(tmp / "f", 10));
    // The limit is inclusive: ten bytes pass at 10 and are refused at 9.
    const FileRead refused = read_regular_file(tmp / "f", 9);
    EXPECT_EQ(refused.problem, ReadProblem::too_large);
    EXPECT_EQ(refused.reason(), "larger than 9 bytes");
    const FileRead cut = read_regular_file(tmp / "f", 4, BeyondLimit::first_bytes);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut.bytes, "0123");
    // The size is that of the whole file, which tells a caller that the four bytes are a cut.
    EXPECT_EQ(cut.size, 10u);
    // A check of the kind alone reads nothing.
    const FileRead kind_only = read_regular_file(tmp / "f", 0, BeyondLimit::first_bytes);
    EXPECT_TRUE(kind_only);
    EXPECT_TRUE(kind_only.bytes.empty());

    const std::pair<uint64_t, const char*> texts[] = {
        {4000, "larger than 4000 bytes"}, {64u << 10, "larger than 64 KiB"}, {1u << 30, "larger than 1 GiB"}};
    // A limit is named in a larger unit when it divides evenly: 65536 is 64 KiB, while 4000 stays
    // in bytes.
    for (const auto& [limit, text] : texts) {
        FileRead read;
        read.problem = ReadProblem::too_large;
        read.limit = limit;
        EXPECT_EQ(read.reason(), text);
    }
}

// Control characters turn into visible escapes, which keeps the report on one line. Without a
// third argument the text ends after the reason.
TEST(ReadRegularFile, TheLineEscapesThePathAsEveryReportDoes) {
    FileRead read;
    read.problem = ReadProblem::not_regular;
    EXPECT_EQ(tnrx::platform::cannot_read_line("/d/a\nb\x1b", read),
              "cannot read /d/a\\x0ab\\x1b: not a regular file");
}

}  // namespace
