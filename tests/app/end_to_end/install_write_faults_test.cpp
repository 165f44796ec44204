// --install on a data folder that refuses config.ini (a full disk, a read-only folder, a
// folder that cannot be made, one that is a plain file): one line names the path and the
// system's reason, nothing says "installed", the run ends with a failure code, and the
// folder is left as it was (the old config.ini byte for byte).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/own_process.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

namespace {

size_t lines_with(const std::string& text, const std::string& a, const std::string& b) {
    std::istringstream in(text);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
    return n;
}

TEST(InstallWriteFaults, TheLineNamesThePathAndReasonAndNothingSaysInstalled) {
    if (!alone_in_process()) return;
    const std::string old_config = "# an old config.ini\ngame=/somewhere/else.wua\nvsync=0\n";
    for (const WriteFaultCase& fault : kWriteFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder tmp;
        WriteFaultFolder folder;
        if (!folder.prepare(fault.fault, tmp.path(), {{"config.ini", old_config}}))
            GTEST_SKIP() << "no mount namespace here";
        const RunResult r =
            run(TNRX_VANTEO, {"--install", "--data-dir", folder.parent().string(), TNRX_SAMPLE_DUMP}, tmp);
        EXPECT_NE(r.code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("installed"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("shaders:"), std::string::npos) << r.out;
        const std::string reason = folder.reason("config.ini", true);
        if (fault.fault == WriteFault::full_disk || fault.fault == WriteFault::read_only_folder) {
            // The data folder is there: the write of config.ini is what fails.
            EXPECT_EQ(lines_with(r.err, "cannot write " + reason, ""), 1u) << r.err;
        } else {
            // No data folder to write into: the folder that could not be made is named,
            // with the reason of the call that failed, once (by the start or the install).
            const std::string path = reason.substr(0, reason.rfind(": "));
            const std::string why = reason.substr(reason.rfind(": ") + 2);
            EXPECT_EQ(lines_with(r.err, path, why), 1u) << r.err;
            EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(folder.untouched()) << folder.listing();
    }
}

// A shader cache that takes only some of its files (here one shader's file is a folder, as
// deterministic a refusal as a disk that fills up midway) is no install: the line names the
// file, and the code is 1, as for a cache that takes none.
TEST(InstallWriteFaults, AShaderCacheWrittenInPartEndsWithOne) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const std::vector<std::string> args = {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP};
    ASSERT_EQ(run(TNRX_VANTEO, args, tmp).code, 0);
    const std::filesystem::path shaders = tmp / "D/cache/shaders";
    std::filesystem::path refused;
    for (const auto& entry : std::filesystem::directory_iterator(shaders))
        if (entry.path().extension() == ".spv" && refused.empty()) refused = entry.path();
    ASSERT_FALSE(refused.empty());
    std::filesystem::remove(refused);
    std::filesystem::create_directory(refused);
    std::filesystem::remove(shaders / "version.txt");

    const RunResult r = run(TNRX_VANTEO, args, tmp);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("installed: "), std::string::npos) << r.out;
    EXPECT_EQ(
        lines_with(r.err, "shaders: cannot write " + refused.string() + ": " + std::strerror(EISDIR), ""), 1u)
        << r.err;
    EXPECT_EQ(lines_with(r.err, "1 of 2 shaders could not be prepared", ""), 1u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(shaders / "version.txt"));
}

}  // namespace
