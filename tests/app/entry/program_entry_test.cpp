// The program entry's process-wide set-up, in process.
#include "app/entry/program_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fs/game_image.h"
#include "tests/fixtures/temp_folder.h"

namespace {

std::string file_sha1(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return tnrx::fs::sha1_hex(bytes.data(), bytes.size());
}

// After the entry has run, dump validation without an explicit expectation (as the
// launcher calls it) accepts the dump of the linked translation's executable.
TEST(ProgramEntry, TheTranslationsDigestBecomesTheExpectationOfEveryCaller) {
    TempFolder tmp;
    const std::string sha1 = file_sha1(TNRX_SAMPLE_RPX);
    const std::string data = (tmp / "D").string();
    std::vector<std::string> args = {"vanteo", "--install", "--data-dir", data, TNRX_SAMPLE_DUMP};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(tnrx::app::vanteo_main(int(argv.size()), argv.data(), sha1.c_str()), 0);
    std::string message;
    EXPECT_TRUE(tnrx::fs::validate_game_dump({TNRX_SAMPLE_DUMP}, &message).has_value()) << message;
}

}  // namespace
