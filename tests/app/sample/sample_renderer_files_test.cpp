// The renderer's files on the sample title: a second run with the same data folder builds
// the pipeline recorded by the first and keeps its pipeline cache; TNRX_DUMP_TEXTURES dumps
// the 4x4 texture under the CRC of its tiled guest bytes; a pack file of that name replaces
// it in the drawn frame; the frame dump lists the draw's block; the vignette darkens the
// corners of the dumped frame by its factor and leaves the centre alone; a damaged shader
// entry is built again by the next start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/renderer/effects/frame_layout.h"
#include "gfx/renderer/packs/dds_image.h"
#include "gfx/renderer/packs/pack_index.h"
#include "gfx/renderer/packs/texture_crc32.h"
#include "gfx/surface/surface_layout.h"
#include "sample/features/graphics/layout.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "platform/rewrite_temporary.h"

namespace {

namespace fs = std::filesystem;
namespace sg = tnrx::sample::graphics;

RunResult run_sample(const TempFolder& tmp, std::map<std::string, std::string> env) {
    RunOptions options;
    env.emplace("TNRX_FPS", "10");
    options.env = std::move(env);
    return run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp,
               options);
}

void expect_clean(const RunResult& r) {
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Validation Error"), std::string::npos) << r.err;
}

// The one file of this name below root, or an empty path.
fs::path find_file(const fs::path& root, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename() == name) found.push_back(e.path());
    return found.size() == 1 ? found[0] : fs::path();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Red, green, blue of the pixel at (x, y) counted from the top of a 64x64 BMP.
struct Rgb {
    int r, g, b;
};
Rgb bmp_pixel(const std::string& bmp, int x, int y) {
    const size_t at = 54 + size_t((63 - y) * 64 + x) * 3;
    return {uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}
void expect_near(Rgb got, Rgb want, double tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

std::string frame_bmp(const TempFolder& tmp, const RunResult& r, const char* keep_as) {
    expect_in_order(r.out, {"dumped build/frame_1.bmp and build/frame_1_draws.txt\n"});
    const std::string bmp = tmp.read("build/frame_1.bmp");
    // TNRX_KEEP_PICTURES=<folder> keeps the compared frames for a look.
    if (const char* keep = std::getenv("TNRX_KEEP_PICTURES"))
        std::ofstream(fs::path(keep) / keep_as, std::ios::binary) << bmp;
    EXPECT_EQ(bmp.size(), 54u + 64u * 64u * 3u);
    return bmp;
}

// The CRC the dump is named by: the sample's texture fills its whole tiled surface with
// one texel.
uint32_t sample_texture_crc() {
    tnrx::gfx::SurfaceLayout l;
    l.width = 4, l.height = 4, l.format = sg::kFormat, l.tile_mode = 4, l.use = 1;
    tnrx::gfx::calc_surface_layout(l);
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < l.image_size; i += 4) bytes.insert(bytes.end(), sg::kTexel, sg::kTexel + 4);
    return tnrx::gfx::texture_crc32(bytes.data(), bytes.size());
}

const std::map<std::string, std::string> kOneFrame = {{"TNRX_DUMP_FRAME", "1"},
                                                      {"TNRX_EXIT_AFTER_FRAMES", "1"}};

TEST(SampleRendererFiles, ASecondRunBuildsTheRecordedPipelineAndKeepsTheCache) {
    TempFolder tmp;
    const RunResult first = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "2"}});
    expect_clean(first);
    EXPECT_EQ(first.out.find("built from earlier runs"), std::string::npos) << first.out;
    const fs::path records = find_file(tmp / "D", "pipelines.bin");
    const fs::path cache = find_file(tmp / "D", "pipeline_cache.bin");
    ASSERT_FALSE(records.empty());
    ASSERT_FALSE(cache.empty());
    EXPECT_EQ(records.parent_path(), cache.parent_path());
    const std::string records_bytes = tmp.read(records), cache_bytes = tmp.read(cache);
    EXPECT_GT(records_bytes.size(), 0u);
    EXPECT_GT(cache_bytes.size(), 0u);

    const RunResult second = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "2"}});
    expect_clean(second);
    // The scene's pipeline (with its depth buffer) and the composition's.
    expect_in_order(second.out, {"pipelines: 2 built from earlier runs in ",
                                 "\nrenderer: 10 draws, 0 skipped, 2 pipelines, 2 shaders, "});
    // Nothing new was built, so neither file is written again.
    EXPECT_EQ(tmp.read(records), records_bytes);
    EXPECT_EQ(tmp.read(cache), cache_bytes);
    for (const auto& e : fs::recursive_directory_iterator(tmp / "D"))
        EXPECT_FALSE(tnrx::platform::is_rewrite_temporary(e.path().filename().string())) << e.path();

    // A run killed after pipelines.bin but before the pipeline cache: the next run writes
    // the cache though it builds nothing new.
    fs::remove(cache);
    const RunResult third = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "2"}});
    expect_clean(third);
    EXPECT_EQ(tmp.read(records), records_bytes);
    EXPECT_GT(tmp.read(cache).size(), 0u);
}

TEST(SampleRendererFiles, TheTextureIsDumpedAndAPackFileOfItsNameReplacesIt) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const uint32_t crc = sample_texture_crc();
    const std::string name = tnrx::gfx::texture_dump_name(4, 4, crc);
    ASSERT_EQ(name.size(), std::string("tex_4x4_01234567.dds").size()) << name;

    const RunResult dumped = run_sample(tmp, {{"TNRX_DUMP_TEXTURES", "1"}, {"TNRX_EXIT_AFTER_FRAMES", "2"}});
    expect_clean(dumped);
    // With no pack folder the dumps go to the data folder's texture_dump.
    const fs::path dumps = tmp / "D/texture_dump";
    expect_in_order(dumped.out, {"renderer: dumping textures to " + dumps.string() + "\n"});
    ASSERT_TRUE(fs::exists(dumps / name)) << dumped.out << dumped.err;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dumps)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // one texture, dumped once although it was bound in two frames
    tnrx::gfx::DdsImage image;
    std::string error;
    ASSERT_TRUE(tnrx::gfx::load_dds(dumps / name, image, &error)) << error;
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 4u);
    ASSERT_EQ(image.data.size(), 64u);
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(image.data[i], sg::kTexel[i % 4]) << i;

    // The same name, another colour: (0.5, 1, 1) instead of (1, 1, 0.5).
    const std::vector<uint8_t> texels = [] {
        std::vector<uint8_t> t;
        for (int i = 0; i < 16; ++i) t.insert(t.end(), {0x80, 0xFF, 0xFF, 0xFF});
        return t;
    }();
    constexpr uint32_t kRgba8Unorm = 28;
    tmp.make_dir("packs/one");
    ASSERT_TRUE(
        tnrx::gfx::save_dds(tmp / "packs/one" / name, kRgba8Unorm, 4, 4, texels.data(), texels.size()));

    const RunResult plain = run_sample(tmp, kOneFrame);
    expect_clean(plain);
    expect_near(bmp_pixel(frame_bmp(tmp, plain, "plain.bmp"), 32, 32), {0xFF, 0x80, 0x20}, 1, "plain centre");

    auto env = kOneFrame;
    env["TNRX_TEXTURE_DIR"] = (tmp / "packs").string();
    const RunResult replaced = run_sample(tmp, env);
    expect_clean(replaced);
    const std::string bmp = frame_bmp(tmp, replaced, "replaced.bmp");
    // uniform (1, 0.5, 0.25) x replacement (0.5, 1, 1); the clear colour stays.
    expect_near(bmp_pixel(bmp, 32, 32), {0x80, 0x80, 0x40}, 1, "replaced centre");
    expect_near(bmp_pixel(bmp, 0, 0), {0x40, 0x80, 0xBF}, 0, "corner");
}

// A description that a power loss emptied (its bytes never reached the disk, its name did):
// the run that meets it says so once and draws without the board, and the next start builds
// the cache again and draws the frame as before, instead of every later run drawing without.
TEST(SampleRendererFiles, ADamagedShaderEntryIsBuiltAgainByTheNextStart) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const RunResult first = run_sample(tmp, kOneFrame);
    expect_clean(first);
    const std::string before = frame_bmp(tmp, first, "before.bmp");
    const fs::path meta = find_file(tmp / "D", "70f8d6d5062e5b9a.vert.meta");
    ASSERT_FALSE(meta.empty());
    std::ofstream(meta, std::ios::trunc).close();

    const RunResult damaged = run_sample(tmp, kOneFrame);
    expect_clean(damaged);
    EXPECT_EQ(count(damaged.err,
                    "renderer: bad shader description 70f8d6d5062e5b9a.vert.meta (the shader cache "
                    "is rebuilt at the next start)\n"),
              1u)
        << damaged.err;
    EXPECT_EQ(damaged.out.find("translating the game's shaders"), std::string::npos);
    EXPECT_NE(frame_bmp(tmp, damaged, "damaged.bmp"), before);
    EXPECT_FALSE(fs::exists(meta.parent_path() / "version.txt"));

    const RunResult rebuilt = run_sample(tmp, kOneFrame);
    expect_clean(rebuilt);
    expect_in_order(rebuilt.out, {"translating the game's shaders into ", "shaders: 2/2 ready in "});
    EXPECT_EQ(rebuilt.err.find("bad shader description"), std::string::npos) << rebuilt.err;
    EXPECT_TRUE(frame_bmp(tmp, rebuilt, "rebuilt.bmp") == before);
    EXPECT_EQ(tmp.read(meta), "input 0\n");
}

TEST(SampleRendererFiles, TheFrameDumpListsTheDrawBlock) {
    TempFolder tmp;
    tmp.write("build/.keep");
    // The block is recorded in the frame after the one asking for the dump.
    const RunResult r = run_sample(tmp, {{"TNRX_DUMP_FRAME", "2"}, {"TNRX_EXIT_AFTER_FRAMES", "2"}});
    expect_clean(r);
    const std::string draws = tmp.read("build/frame_2_draws.txt");
    ASSERT_FALSE(draws.empty()) << r.out << r.err;
    // The board's block: mode, count, its vertices as the attribute holds them (the first
    // four), the scene target, the depth state, the tiled texture and its uniform colour;
    // then the composition's: the full-screen triangle into the scanned-out buffer, no depth,
    // the doubled viewport, the scene target as its texture and the white uniform colour.
    expect_in_order(
        draws,
        {"frame 2: 5 draws, TV image 64x64\n",
         "\ndraw 8: mode 4 count 6 inst 1 vs 70f8d6d5062e5b9a ps 3d65680ba7285349 gs "
         "0000000000000000 verts 0..5\n",
         "  attr sem 0: buf 0 (100180F0 size 96 stride 16) off 0 fmt 013 type 0 mask 00010203 "
         "endian 2: (-1.11111 -4.44444 5 7) (1.33333 -4.44444 5 7) (1.33333 0.666667 5 7) "
         "(-1.11111 -4.44444 5 7)\n",
         "  colour 0: image 100C0000 64x64 fmt 01A written 1\n",
         "  depth bound test 1 write 1 func 1; blend mask 0; cull 0/0 ff 0; viewport 0,0 64x64 0..1; ",
         "  frag tex 0 (type 1): bound image 10016000 4x4 fmt 01A tile 4 compsel 00010203 sampler "
         "00000000 00000000\n",
         "  frag ubo 0: 10015F30 size 16 (shader reads 1 vec4): 1 0.5 0.25 1\n",
         "draw 9: mode 4 count 3 inst 1 vs 70f8d6d5062e5b9a ps 3d65680ba7285349 gs "
         "0000000000000000 verts 0..2\n",
         "  attr sem 0: buf 0 (10015100 size 48 stride 16) off 0 fmt 013 type 0 mask 00010203 "
         "endian 2: (0 0 0 1) (2 0 0 1) (0 2 0 1)\n",
         "  colour 0: image 100C4000 64x64 fmt 01A written 1\n",
         "  depth bound test 0 write 0 func 1; blend mask 0; cull 0/0 ff 0; viewport -64,64 128x-128 0..1; ",
         "  frag tex 0 (type 1): bound image 100C0000 64x64 fmt 01A tile 1 compsel 00010203 sampler "
         "00000000 00000000 (render target)\n",
         "  frag ubo 0: 10015140 size 16 (shader reads 1 vec4): 1 1 1 1\n"});
    // The summary's "draw 0" .. "draw 4" and the five blocks.
    EXPECT_EQ(count(draws, "\ndraw "), 10u) << draws;
}

TEST(SampleRendererFiles, TheVignetteDarkensTheCornersByItsFactor) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const RunResult plain = run_sample(tmp, kOneFrame);
    expect_clean(plain);
    const std::string without = frame_bmp(tmp, plain, "without_vignette.bmp");
    auto env = kOneFrame;
    env["TNRX_VIGNETTE"] = "1";
    const RunResult vignetted = run_sample(tmp, env);
    expect_clean(vignetted);
    const std::string with = frame_bmp(tmp, vignetted, "vignette.bmp");
    ASSERT_EQ(with.size(), without.size());

    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}, {4, 32}}) {
        const float f = tnrx::gfx::vignette_factor((x + 0.5f) / 64, (y + 0.5f) / 64);
        const Rgb a = bmp_pixel(without, x, y);
        const std::string where =
            std::to_string(x) + "," + std::to_string(y) + " factor " + std::to_string(f);
        expect_near(bmp_pixel(with, x, y),
                    {int(std::lround(a.r * f)), int(std::lround(a.g * f)), int(std::lround(a.b * f))}, 2,
                    where);
    }
    EXPECT_LT(tnrx::gfx::vignette_factor(0.5f / 64, 0.5f / 64), 0.6f);  // the corners really are darker
    expect_near(bmp_pixel(with, 32, 32), bmp_pixel(without, 32, 32), 1, "centre");
}

}  // namespace
