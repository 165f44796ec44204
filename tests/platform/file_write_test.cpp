// The one way files are written: whole files and streams under the four refusals (a full
// disk, a read-only folder, a folder that cannot be made, a folder that is a file), each
// told with the path of the call that failed and its reason, the old file left whole and
// nothing partial beside it; and the healthy paths they must not break.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_write.h"
#include "platform/stream_file.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

namespace {

using tnrx::platform::StreamFile;
using tnrx::platform::WriteError;

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(MakeFolders, MakesWhatIsMissingAndNamesTheFolderThatStopsIt) {
    TempFolder temp;
    temp.write("plain", "x");
    struct Row {
        const char* folder;
        const char* failed_at;  // nullptr: made
        int error;
    };
    const Row rows[] = {
        {"", nullptr, 0},
        {"a", nullptr, 0},
        {"a/b/c", nullptr, 0},
        {"plain", "plain", ENOTDIR},
        {"plain/below/more", "plain", ENOTDIR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const std::filesystem::path folder = temp / row.folder;
        const WriteError e = tnrx::platform::make_folders(folder);
        if (!row.failed_at) {
            EXPECT_FALSE(e) << e.text();
            EXPECT_TRUE(std::filesystem::is_directory(folder));
        } else {
            EXPECT_EQ(e.path, temp / row.failed_at);
            EXPECT_EQ(e.error, row.error);
        }
    }
    EXPECT_EQ(tnrx::platform::cannot_write_line({temp / "f", ENOSPC}),
              "cannot write " + (temp / "f").string() + ": " + std::strerror(ENOSPC));
}

TEST(WriteFile, AHealthyWriteMakesItsFolderAndReplacesTheOldFile) {
    TempFolder temp;
    temp.write("old.ini", "old\n");
    EXPECT_FALSE(tnrx::platform::write_file(temp / "old.ini", std::string("new\n")));
    EXPECT_EQ(read_file(temp / "old.ini"), "new\n");
    tnrx::platform::WriteFileOptions options;
    options.make_parent = true;
    EXPECT_FALSE(tnrx::platform::write_file(temp / "x/y/z.bin", std::string("zz"), options));
    EXPECT_EQ(read_file(temp / "x/y/z.bin"), "zz");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
}

// Each refusal, for a whole file and a stream, with and without making the folder: the
// failure names what the fixture says, and the folder is as it was.
class WriteRefusals : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(WriteRefusals, AreToldWithTheirPathAndReasonAndLeaveTheFolderAsItWas) {
    if (!alone_in_process()) return;
    TempFolder temp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, temp.path(), {{"data.bin", "old bytes"}}))
        GTEST_SKIP() << "no mount namespace here";
    const std::string big(256 * 1024, 'n');  // more than a full tmpfs's last page
    for (const bool make_parent : {false, true}) {
        SCOPED_TRACE(make_parent ? "making the folder" : "in the folder as it is");
        tnrx::platform::WriteFileOptions options;
        options.make_parent = make_parent;
        const WriteError whole = tnrx::platform::write_file(f.target("data.bin"), big, options);
        EXPECT_EQ(whole.text(), f.reason("data.bin", make_parent));

        int told = 0;
        WriteError first;
        {
            StreamFile stream;
            stream.on_failure = [&](const WriteError& e) {
                ++told;
                first = e;
            };
            stream.open(f.target("data.bin"), make_parent);
            for (int i = 0; i < 8; ++i) stream.write(big);
            stream.write_at(0, "HEAD", 4);
            EXPECT_TRUE(stream.failed());
            EXPECT_EQ(stream.close().text(), f.reason("data.bin", make_parent));
        }
        EXPECT_EQ(told, 1);
        EXPECT_EQ(first.text(), f.reason("data.bin", make_parent));
        EXPECT_TRUE(f.untouched()) << f.listing() << "expected:\n" << f.expected();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteRefusals, testing::ValuesIn(kWriteFaults), write_fault_name);

TEST(StreamFile, TheFileAppearsWholeAtCloseAndTheOldOneStaysUntilThen) {
    TempFolder temp;
    temp.write("capture.wav", "old capture");
    StreamFile stream;
    int told = 0;
    stream.on_failure = [&](const WriteError&) { ++told; };
    ASSERT_FALSE(stream.open(temp / "capture.wav"));
    std::string expected = "????";
    stream.write("????", 4);
    for (int i = 0; i < 5000; ++i) {  // past the buffer several times
        const std::string line = "line " + std::to_string(i) + "\n";
        stream.print("line %d\n", i);
        expected += line;
    }
    ASSERT_TRUE(stream.write_at(0, "HEAD", 4));
    expected.replace(0, 4, "HEAD");
    ASSERT_TRUE(stream.flush());
    EXPECT_EQ(read_file(temp / "capture.wav"), "old capture");
    EXPECT_EQ(stream.size(), expected.size());
    EXPECT_FALSE(stream.close());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(read_file(temp / "capture.wav"), expected);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    // A header past what was written is a caller's fault, told like any other.
    StreamFile again;
    again.on_failure = [&](const WriteError&) { ++told; };
    ASSERT_FALSE(again.open(temp / "capture.wav"));
    EXPECT_FALSE(again.write_at(0, "HEAD", 4));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(again.close());
    EXPECT_EQ(read_file(temp / "capture.wav"), expected);
}

}  // namespace
