// The sample title's files feature end to end: the first run reads its content file and
// writes a save through nn_save; the second run over the same data folder reads the save
// back and reports its bytes. Both forms of the dump.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

const std::string kContent = "files of the sample title, read from its content";

void runs_twice(const char* dump) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const std::string content_line = "[OSReport] files: content /vol/content/files.txt holds " +
                                     std::to_string(kContent.size()) + " bytes: " + kContent + "\n";

    const RunResult first = run(TNRX_VANTEO, {"--headless", "--data-dir", data, dump}, tmp);
    EXPECT_EQ(first.code, 7) << first.out << first.err;
    expect_in_order(first.out,
                    {"calling __rpx_start", content_line,
                     "[OSReport] files: saved " + std::to_string(kContent.size()) + " bytes to files.sav\n",
                     "[OSReport] sample: exiting with 7\n"});
    EXPECT_EQ(tmp.read("D/save/80000001/files.sav"), kContent);
    EXPECT_EQ(first.out.find("files: save files.sav holds"), std::string::npos);

    const RunResult second = run(TNRX_VANTEO, {"--headless", "--data-dir", data, dump}, tmp);
    EXPECT_EQ(second.code, 7) << second.out << second.err;
    expect_in_order(second.out, {content_line,
                                 "[OSReport] files: save files.sav holds " + std::to_string(kContent.size()) +
                                     " bytes: " + kContent + "\n",
                                 "[OSReport] sample: exiting with 7\n"});
    EXPECT_EQ(second.out.find("files: saved"), std::string::npos);
    EXPECT_EQ(second.out.find("files: failed"), std::string::npos);
}

TEST(SampleFiles, TitleFoldersSaveInTheFirstRunAndReadBackInTheSecond) { runs_twice(TNRX_SAMPLE_DUMP); }

TEST(SampleFiles, ArchiveSavesAndReadsBackTheSameWay) { runs_twice(TNRX_SAMPLE_WUA); }

}  // namespace
