// The layout tool prints what the surface handlers would write, and refuses bad arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The shell splits args at spaces into separate arguments, and 2>&1 merges stderr into the
// returned text, so a usage message is caught on either stream.
std::string run(const std::string& args, int* status) {
    const std::string command = std::string(TNRX_SURFACE_TOOL) + " " + args + " 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof(buffer), p)) out += buffer;
    // A failed popen gives -1, which WIFEXITED rejects just as it does death by a signal, so
    // *status becomes -1 and matches no expected exit code.
    const int s = p ? pclose(p) : -1;
    *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

}  // namespace

TEST(SurfaceLayoutTool, PrintsSizeAlignmentPitchAndLevelOffsets) {
    int status = 0;
    EXPECT_EQ(
        run("width=1280 height=720 format=0x1a use=2", &status),
        "size 3686400 alignment 2048 pitch 1280 tile_mode 4 swizzle 0x000D0000 mip_levels 1 mip_size 0\n");
    EXPECT_EQ(status, 0);
    // Format 26 is 0x1a in decimal, so both number bases get parsed. Level 1 starts right after
    // the 256 * 256 * 4 = 262144 byte image; level 2 is counted from level 1, past its 128 * 128 *
    // 4 = 65536 bytes.
    const std::string chain = run("width=256 height=256 format=26 tile=4 levels=3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(chain.find("mip_levels 3"), std::string::npos) << chain;
    EXPECT_NE(chain.find("level 1 offset 262144 (from image)\n"), std::string::npos) << chain;
    EXPECT_NE(chain.find("level 2 offset 65536 (from level 1)\n"), std::string::npos) << chain;
}

TEST(SurfaceLayoutTool, RejectsUnknownKeysAndBadNumbers) {
    int status = 0;
    // 0x1FFFFFFFF needs 33 bits, one more than a 32-bit field holds.
    for (const char* args : {"", "width=12 colour=3", "width=twelve", "width=0x1FFFFFFFF", "width"}) {
        const std::string out = run(args, &status);
        EXPECT_EQ(status, 2) << args;
        EXPECT_NE(out.find("usage: tnrx_surface_layout"), std::string::npos) << args;
    }
}
