// The sample title's graphics feature: GX2 set-up with the Vulkan renderer, a frame loop
// that clears, draws one triangle, scans out and swaps, the frame limit that ends the run,
// the loop's own end, and a frame dump of the clear colour with the triangle on it.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

RunResult run_sample(const TempFolder& tmp, std::map<std::string, std::string> env) {
    RunOptions options;
    options.env = std::move(env);
    return run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
}

TEST(SampleGraphics, FrameLimitEndsTheFrameLoop) {
    TempFolder tmp;
    // 10 FPS gives the host loop, which polls every 5 ms, a wide margin to see the 30th frame.
    const RunResult r = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "30"}, {"TNRX_FPS", "10"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_in_order(r.out, {"frame pacing: 10 FPS (TNRX_FPS)\n", "calling __rpx_start (02E84370)\n",
                            "TNRX_EXIT_AFTER_FRAMES reached after 30 frames (GX2SwapScanBuffers) in ",
                            "gx2: 30 draws, 30 clears, 0 surface copies, 0 display-list commands replayed; last frame "
                            "1 draws, TV image 0x0\n",
                            "gx2: CPU surface work "});
    EXPECT_EQ(r.out.find("sample: graphics ran"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("guest called exit"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("renderer unavailable"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\nrenderer: 30 draws, 0 skipped, 1 pipelines, 2 shaders, 1 render targets, "), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
}

TEST(SampleGraphics, FrameLoopEndsOnItsOwnAndTheSampleExits) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const RunResult r = run_sample(tmp, {{"TNRX_FPS", "max"}, {"TNRX_DUMP_FRAME", "2"}});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {"frame pacing: unlimited\n", "[OSReport] sample: guest thread returned 42\n",
                            "dumped build/frame_2.bmp and build/frame_2_draws.txt\n",
                            "[OSReport] sample: graphics ran 40 frames\n", "[OSReport] sample: exiting with 7\n",
                            "guest called exit(7)\n"});
    EXPECT_EQ(tmp.read("build/frame_2_draws.txt").rfind(
                  "frame 2: 1 draws, TV image 64x64\n"
                  "clear color 10040600 (image 100C0000) 64x64 fmt 01A tile 1 -> (0.250 0.500 0.750 1.000)\n"
                  "draw 0\n"
                  "scan-out 10040600 (image 100C0000) 64x64 fmt 01A (GPU)\n",
                  0),
              0u)
        << tmp.read("build/frame_2_draws.txt");
    // The picture the renderer presented: 64x64, the clear colour around the triangle's
    // colour (rows of blue, green, red bytes, bottom row first).
    const std::string bmp = tmp.read("build/frame_2.bmp");
    ASSERT_EQ(bmp.size(), 54u + 64u * 64u * 3u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    size_t clear = 0, triangle = 0;
    for (size_t i = 54; i < bmp.size(); i += 3) {
        clear += bmp.substr(i, 3) == std::string("\xBF\x80\x40");
        triangle += bmp.substr(i, 3) == std::string("\x20\x80\xFF");
    }
    EXPECT_EQ(clear + triangle, 64u * 64u);
    EXPECT_GT(triangle, 0u);
    EXPECT_EQ(bmp.substr(54 + (31 * 64 + 32) * 3, 3), std::string("\x20\x80\xFF"));
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
}

}  // namespace
