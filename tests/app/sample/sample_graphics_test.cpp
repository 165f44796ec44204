// The sample title's graphics feature: GX2 set-up with the Vulkan renderer, a frame loop
// that draws a small scene with a depth buffer, composes it into the buffer it scans out and
// swaps, the frame limit that ends the run, the loop's own end, and a frame dump of the
// clear colour with the scene's surfaces on it.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

RunResult run_sample(const TempFolder& tmp, std::map<std::string, std::string> env) {
    RunOptions options;
    options.env = std::move(env);
    return run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp,
               options);
}

TEST(SampleGraphics, FrameLimitEndsTheFrameLoop) {
    TempFolder tmp;
    // 10 FPS gives the host loop, which polls every 5 ms, a wide margin to see the 30th frame.
    const RunResult r = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "30"}, {"TNRX_FPS", "10"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_in_order(
        r.out, {"frame pacing: 10 FPS (TNRX_FPS)\n", "calling __rpx_start (02E84370)\n",
                "TNRX_EXIT_AFTER_FRAMES reached after 30 frames (GX2SwapScanBuffers) in ",
                "gx2: 150 draws, 30 clears, 0 surface copies, 0 display-list commands replayed; last frame "
                "5 draws, TV image 0x0\n",
                "gx2: CPU surface work "});
    EXPECT_EQ(r.out.find("sample: graphics ran"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("guest called exit"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("renderer unavailable"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\nrenderer: 150 draws, 0 skipped, 2 pipelines, 2 shaders, 3 render targets, "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
}

TEST(SampleGraphics, FrameLoopEndsOnItsOwnAndTheSampleExits) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const RunResult r = run_sample(tmp, {{"TNRX_FPS", "max"}, {"TNRX_DUMP_FRAME", "2"}});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"frame pacing: unlimited (TNRX_FPS)\n", "[OSReport] sample: guest thread returned 42\n",
                     "dumped build/frame_2.bmp and build/frame_2_draws.txt\n",
                     "[OSReport] sample: graphics ran 40 frames\n", "[OSReport] sample: exiting with 7\n",
                     "guest called exit(7)\n"});
    EXPECT_EQ(
        tmp.read("build/frame_2_draws.txt")
            .rfind("frame 2: 5 draws, TV image 64x64\n"
                   "clear color 10040600 (image 100C0000) 64x64 fmt 01A tile 1 -> (0.250 0.500 0.750 1.000)\n"
                   "draw 0\ndraw 1\ndraw 2\ndraw 3\ndraw 4\n"
                   "scan-out 10015C00 (image 100C4000) 64x64 fmt 01A (GPU)\n",
                   0),
        0u)
        << tmp.read("build/frame_2_draws.txt");
    // The picture the renderer presented: 64x64, the clear colour around the colours of the
    // scene's four surfaces, each its uniform colour times the texel (rows of blue, green,
    // red bytes, bottom row first); the board at the centre.
    const std::string bmp = tmp.read("build/frame_2.bmp");
    ASSERT_EQ(bmp.size(), 54u + 64u * 64u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const std::string colors[] = {std::string("\xBF\x80\x40"), std::string("\x7A\x99\x8C"),
                                  std::string("\x73\xCC\x59"), std::string("\x80\xE6\xF2"),
                                  std::string("\x20\x80\xFF")};
    size_t counts[5] = {};
    for (size_t i = 54; i < bmp.size(); i += 3)
        for (size_t c = 0; c < 5; ++c) counts[c] += bmp.substr(i, 3) == colors[c];
    EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3] + counts[4], 64u * 64u);
    for (size_t c = 1; c < 5; ++c) EXPECT_GT(counts[c], 100u) << c;
    EXPECT_EQ(bmp.substr(54 + (31 * 64 + 32) * 3, 3), colors[4]);
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
}

}  // namespace
