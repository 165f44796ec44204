// The soak run's check: open descriptors are judged where the sample holds none of its
// files, so a run that ends inside a round's files passes and a descriptor kept open fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/fixtures/temp_folder.h"

namespace {

// Both runs with the same output; the exit status of the check (-1 when it did not run).
int check(const std::string& out) {
    TempFolder work;
    for (const char* run : {"headless", "windowed"}) {
        work.write(std::string(run) + "/out.txt", out);
        work.write(std::string(run) + "/err.txt", "");
        work.write(std::string(run) + "/code", "0\n");
    }
    const std::string cmd = "python3 " VANTEO_SOURCE_DIR "/scripts/soak-check " + work.path().string() +
                            " 1000 3000 > " + (work / "check.txt").string() + " 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string count(int frame, int fds) {
    return "soak: frame " + std::to_string(frame) + " rss_kib 100000 fds " + std::to_string(fds) +
           " pipelines 4\n";
}

const std::string kRound = "[OSReport] sample: soak round 7\n";
const std::string kContent = "[OSReport] files: content /vol/content/a.txt holds 5 bytes: hello\n";
const std::string kSaved = "[OSReport] files: saved 5 bytes to files.sav\n";

TEST(SoakCheck, DescriptorsCountWhereTheSampleHoldsNoFile) {
    const std::string start = count(500, 11) + count(1000, 11) + kRound + kContent + count(2000, 12) + kSaved;
    // The last count falls inside the next round's files, one of which is open then.
    EXPECT_EQ(check(start + count(2900, 11) + kRound + kContent + count(3000, 12)), 0);
    EXPECT_EQ(check(start + count(2900, 11) + kRound + count(3000, 12)), 0);
    // One more descriptor at the last count outside the files is kept for good.
    EXPECT_EQ(check(start + count(2900, 12) + kRound + kContent + count(3000, 12)), 1);
    EXPECT_EQ(check(start + count(2900, 11) + kRound + kContent + kSaved + count(3000, 12)), 1);
}

}  // namespace
