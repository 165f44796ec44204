// The sample title's shaders: --install prepares the shader cache (every module valid
// SPIR-V, version.txt naming the executable's digest), and the next start finds it current.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/fixtures/run_program.h"

namespace stdfs = std::filesystem;

namespace {

std::string command_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

TEST(SampleShaders, InstallPreparesTheCacheAndTheNextStartFindsItCurrent) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const std::string shaders = data + "/cache/shaders";
    const RunResult install = run(TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(install.code, 0) << install.out << install.err;
    expect_in_order(install.out, {"installed: " + data + "/config.ini\n",
                                  "translating the game's shaders into " + shaders + "\n", "  shaders ",
                                  "/2\n", "shaders: 2/2 ready in ", " s\n", "game: base "});

    const std::string rpx = std::string(TNRX_SAMPLE_DUMP) + "/0005000e1c4b7a00_v32/code/TNRQ_Cafe_US.rpx";
    // sha1sum prints the digest as 40 hex digits followed by the file name, so the first 40
    // characters are the digest alone. If the command gives no output, the string is shorter and
    // the length check below ends the test before the comparison.
    const std::string digest = command_output("sha1sum '" + rpx + "'").substr(0, 40);
    ASSERT_EQ(digest.size(), 40u);
    EXPECT_EQ(tmp.read("D/cache/shaders/version.txt"), "translator 2 game " + digest + "\n");
    int modules = 0;
    // version.txt lies in the same folder, so the extension filter keeps it away from spirv-val.
    for (const auto& e : stdfs::directory_iterator(shaders)) {
        if (e.path().extension() != ".spv") continue;
        ++modules;
        const std::string check = "spirv-val --target-env vulkan1.2 '" + e.path().string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0) << check;
    }
    // Without this count an empty folder would pass, as the loop would have checked nothing.
    EXPECT_EQ(modules, 2);

    // The second run must get the same data folder, or it would find no cache. The search covers
    // the whole output, which also prints the path of config.ini, so that path must not contain
    // the word either.
    const RunResult again = run(TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out.find("shaders"), std::string::npos) << again.out;
    expect_in_order(again.out, {"installed: ", "game: base "});
}

}  // namespace
