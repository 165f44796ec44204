// The sample title's draws: each frame draws the scene's four surfaces (positions from an
// attribute, colour from a uniform block times a 4x4 texture) with a depth buffer over the
// clear colour, and composes the scene into the buffer it scans out with one full-screen
// draw that samples it; with the pixel shader's translation gone from the cache every draw
// is skipped, counted, and warned about once.
#include <gtest/gtest.h>

#include <filesystem>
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

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Blue, green, red bytes of the pixel at (x, y) counted from the top of a 64x64 BMP.
std::string bmp_pixel(const std::string& bmp, int x, int y) {
    return bmp.substr(54 + ((63 - y) * 64 + x) * 3, 3);
}

TEST(SampleDraw, TheFirstFrameShowsTheSceneOverTheClearColour) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const RunResult r =
        run_sample(tmp, {{"TNRX_FPS", "10"}, {"TNRX_DUMP_FRAME", "1"}, {"TNRX_EXIT_AFTER_FRAMES", "1"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_in_order(r.out,
                    {"dumped build/frame_1.bmp and build/frame_1_draws.txt\n",
                     "TNRX_EXIT_AFTER_FRAMES reached after 1 frames (GX2SwapScanBuffers) in ",
                     "\nrenderer: 5 draws, 0 skipped, 2 pipelines, 2 shaders, 3 render targets, 1 textures, ",
                     "gx2: 5 draws, 1 clears, 0 surface copies, 0 display-list commands replayed; last frame "
                     "5 draws, TV image 64x64\n"});
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Validation Error"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no translated shader"), std::string::npos) << r.err;

    const std::string bmp = tmp.read("build/frame_1.bmp");
    ASSERT_EQ(bmp.size(), 54u + 64u * 64u * 3u);
    // uniform (1, 0.5, 0.25) x texel (1, 1, 0.5) at the centre; the clear colour at the corners.
    EXPECT_EQ(bmp_pixel(bmp, 32, 32), std::string("\x20\x80\xFF"));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(bmp_pixel(bmp, x, y), std::string("\xBF\x80\x40")) << x << "," << y;
    // Sky above the mountain, the mountain behind the board (its apex up), the wall on the
    // left, the floor below the board in front of it: the depth test kept the nearest.
    EXPECT_EQ(bmp_pixel(bmp, 32, 4), std::string("\xBF\x80\x40"));
    EXPECT_EQ(bmp_pixel(bmp, 32, 12), std::string("\x7A\x99\x8C"));
    EXPECT_EQ(bmp_pixel(bmp, 14, 12), std::string("\xBF\x80\x40"));
    EXPECT_EQ(bmp_pixel(bmp, 50, 26), std::string("\x7A\x99\x8C"));
    EXPECT_EQ(bmp_pixel(bmp, 14, 40), std::string("\x80\xE6\xF2"));
    EXPECT_EQ(bmp_pixel(bmp, 32, 58), std::string("\x73\xCC\x59"));
    EXPECT_EQ(bmp_pixel(bmp, 32, 50), std::string("\x20\x80\xFF"));

    const std::string draws = tmp.read("build/frame_1_draws.txt");
    // Four triangle lists with the sample's shaders, fetch shader, scene target, depth
    // buffer and texture, then the composition into the scanned-out buffer, sampling the
    // scene through the doubled viewport.
    expect_in_order(draws, {"frame 1: 5 draws, TV image 64x64\n", "clear color 10040600 ", "draw 0\n",
                            "draw 4\n", "scan-out 10015C00 (image 100C4000) 64x64 fmt 01A (GPU)\n",
                            "\n0      4     3     0    1   0  10015400  10015600/", "10015500  10015800/",
                            "100151C0  10040600  10015C80  10015300     1 00000001  0,0 64x64\n",
                            "1      4     6     0    1   0  ", "3      4     6     0    1   0  ",
                            "4      4     3     0    1   0  10015400  10015600/", "10015500  10015800/",
                            "100151C0  10015C00  10015C80  10015D80     1 00000001  -64,64 128x-128\n"});
}

TEST(SampleDraw, AMissingPixelShaderSkipsTheDrawEachFrameAndWarnsOnce) {
    TempFolder tmp;
    const std::string data = (tmp / "D").string();
    const RunResult install = run(TNRX_VANTEO, {"--install", "--data-dir", data, TNRX_SAMPLE_DUMP}, tmp);
    ASSERT_EQ(install.code, 0) << install.out << install.err;
    int removed = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp / "D/cache/shaders"))
        if (e.path().filename().string().ends_with(".frag.spv")) removed += std::filesystem::remove(e.path());
    ASSERT_EQ(removed, 1);

    const RunResult r = run_sample(tmp, {{"TNRX_FPS", "10"}, {"TNRX_EXIT_AFTER_FRAMES", "3"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    expect_in_order(r.out, {"TNRX_EXIT_AFTER_FRAMES reached after 3 frames (GX2SwapScanBuffers) in ",
                            "\nrenderer: 0 draws, 15 skipped, 0 pipelines, ",
                            "\n  skipped 15: shader missing\n", "gx2: 15 draws, 3 clears, "});
    EXPECT_EQ(count(r.err, "renderer: no translated shader "), 1u) << r.err;
    EXPECT_NE(r.err.find(".frag (the shader cache is incomplete)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Validation Error"), std::string::npos) << r.err;
}

}  // namespace
