// The scene effects on the sample title's scene: each effect on alone changes the dumped
// frame as a CPU reference computes it from the plain frame (all effects off) and the
// scene's depth, which the test knows from the scene's planes. The plain frame is the scene
// itself, each pixel exactly one surface's colour or the clear colour, so the colours also
// say which plane gives each pixel's depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample/features/graphics/layout.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/scene_effects_reference.h"
#include "tests/fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace sg = tnrx::sample::graphics;
using tnrx::test::ColorPicture;
using tnrx::test::DepthPicture;
using tnrx::test::SceneEffectParams;

constexpr int kW = int(sg::kWidth), kH = int(sg::kHeight);

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Frame `frame` of a headless run with `env`, as 8-bit colours (0..1), row 0 at the top.
struct Frame {
    ColorPicture picture;
    std::string out;
};
Frame run_frame(std::map<std::string, std::string> env, int frame, const char* keep_as) {
    TempFolder tmp;
    tmp.write("build/.keep");
    const std::string n = std::to_string(frame);
    env.emplace("TNRX_FPS", "30");
    env.emplace("TNRX_DUMP_FRAME", n);
    env.emplace("TNRX_EXIT_AFTER_FRAMES", n);
    RunOptions options;
    options.env = std::move(env);
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Validation Error"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Validation Error"), std::string::npos) << r.err;
    const std::string bmp = tmp.read("build/frame_" + n + ".bmp");
    // TNRX_KEEP_PICTURES=<folder> keeps the compared frames for a look.
    if (const char* keep = std::getenv("TNRX_KEEP_PICTURES"))
        std::ofstream(fs::path(keep) / keep_as, std::ios::binary) << bmp;
    Frame f{{kW, kH, std::vector<tnrx::test::Rgba>(size_t(kW) * kH)}, r.out};
    EXPECT_EQ(bmp.size(), 54u + size_t(kW) * kH * 3u);
    if (bmp.size() != 54u + size_t(kW) * kH * 3u) return f;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t at = 54 + size_t((kH - 1 - y) * kW + x) * 3;
            f.picture.at(x, y) = {uint8_t(bmp[at + 2]) / 255.0f, uint8_t(bmp[at + 1]) / 255.0f,
                                  uint8_t(bmp[at]) / 255.0f, 1.0f};
        }
    return f;
}

int level(float v) { return int(std::lround(v * 255.0f)); }

// Keeps a reference picture as a BMP beside the frames when TNRX_KEEP_PICTURES is set.
void keep_picture(const ColorPicture& p, const std::string& name) {
    const char* keep = std::getenv("TNRX_KEEP_PICTURES");
    if (!keep) return;
    std::string bmp(54, '\0');
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + size_t(i)] = char(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, uint32_t(54 + p.w * p.h * 3)), put32(10, 54), put32(14, 40), put32(18, uint32_t(p.w));
    put32(22, uint32_t(p.h)), put32(26, 1 | 24 << 16);
    for (int y = p.h - 1; y >= 0; --y)
        for (int x = 0; x < p.w; ++x)
            for (int i = 2; i >= 0; --i) bmp.push_back(char(level(p.at(x, y)[size_t(i)])));
    std::ofstream(fs::path(keep) / name, std::ios::binary) << bmp;
}

// The 8-bit colour a surface draws: its uniform colour times the texel.
std::array<int, 3> surface_color(const sg::SceneSurface& s) {
    std::array<int, 3> c{};
    for (int i = 0; i < 3; ++i) c[size_t(i)] = int(std::lround(s.color[i] * sg::kTexel[i]));
    return c;
}

// The depth buffer value a surface has at the centre of pixel (x, y): 1 / z is affine in
// the picture's coordinates, and the depth is 1 - 2 / z.
float plane_depth(const sg::SceneSurface& s, int x, int y) {
    double nx[3], ny[3], iz[3];
    for (int i = 0; i < 3; ++i) {
        const sg::EyePoint p = s.corner[i];
        nx[i] = p.x / (sg::kTanHalfFov * p.z), ny[i] = p.y / (sg::kTanHalfFov * p.z), iz[i] = 1.0 / p.z;
    }
    const double px = (x + 0.5) / (kW / 2.0) - 1.0, py = 1.0 - (y + 0.5) / (kH / 2.0);
    const double det = (nx[1] - nx[0]) * (ny[2] - ny[0]) - (nx[2] - nx[0]) * (ny[1] - ny[0]);
    const double b1 = ((px - nx[0]) * (ny[2] - ny[0]) - (nx[2] - nx[0]) * (py - ny[0])) / det;
    const double b2 = ((nx[1] - nx[0]) * (py - ny[0]) - (px - nx[0]) * (ny[1] - ny[0])) / det;
    const double inv_z = iz[0] + b1 * (iz[1] - iz[0]) + b2 * (iz[2] - iz[0]);
    return float(1.0 - 2.0 * inv_z);
}

// Which surface a CPU rasteriser puts at the centre of pixel (x, y): the nearest one whose
// outline (a convex triangle or quad) holds it, -1 for the clear colour. Centres within a
// thousandth of a pixel of an outline are left to the GPU's tie rule: `on_edge` says so.
int surface_at(int x, int y, bool& on_edge) {
    const double px = x + 0.5, py = y + 0.5;
    int best = -1;
    float best_depth = 1.0f;
    on_edge = false;
    for (uint32_t s = 0; s < sg::kSceneDraws; ++s) {
        const sg::SceneSurface& surface = sg::kScene[s];
        double sx[4], sy[4];
        for (uint32_t i = 0; i < surface.corners; ++i) {
            const sg::EyePoint e = surface.corner[i];
            sx[i] = (e.x / (sg::kTanHalfFov * e.z) + 1.0) * kW / 2.0;
            sy[i] = (1.0 - e.y / (sg::kTanHalfFov * e.z)) * kH / 2.0;
        }
        double area = 0;
        for (uint32_t i = 0; i < surface.corners; ++i) {
            const uint32_t j = (i + 1) % surface.corners;
            area += sx[i] * sy[j] - sx[j] * sy[i];
        }
        double nearest = 1e9;
        for (uint32_t i = 0; i < surface.corners; ++i) {
            const uint32_t j = (i + 1) % surface.corners;
            const double ex = sx[j] - sx[i], ey = sy[j] - sy[i];
            const double side = ((px - sx[i]) * ey - (py - sy[i]) * ex) / std::hypot(ex, ey);
            nearest = std::min(nearest, area < 0 ? side : -side);
        }
        if (std::fabs(nearest) < 1e-3) on_edge = true;
        if (nearest > 0 && plane_depth(surface, x, y) < best_depth)
            best = int(s), best_depth = plane_depth(surface, x, y);
    }
    return best;
}

// The plain run (every effect off) and the depth of each of its pixels. Made once for all
// cases of this file.
struct Plain {
    ColorPicture picture;
    DepthPicture depth{kW, kH, std::vector<float>(size_t(kW) * kH, 1.0f)};
    int unmatched = 0;
};
const Plain& plain() {
    static const Plain p = [] {
        Plain made;
        made.picture = run_frame({}, 3, "plain.bmp").picture;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const tnrx::test::Rgba& c = made.picture.at(x, y);
                const std::array<int, 3> got{level(c[0]), level(c[1]), level(c[2])};
                const std::array<int, 3> sky{level(sg::kClearRgba[0]), level(sg::kClearRgba[1]),
                                             level(sg::kClearRgba[2])};
                if (got == sky) continue;
                bool found = false;
                for (const sg::SceneSurface& s : sg::kScene)
                    if (surface_color(s) == got) {
                        made.depth.d[size_t(y) * kW + size_t(x)] = plane_depth(s, x, y);
                        found = true;
                    }
                made.unmatched += !found;
            }
        return made;
    }();
    return p;
}

// No pixel differs from its reference by more than this many levels.
constexpr int kWorst = 12;

// Pixel by pixel within `tolerance` levels in every channel; the taps of the passes land on
// whole texels from float products, so a tap that the GPU rounds to the other texel moves
// a pixel's result a little more: at most `outliers` pixels may differ by more, and none by
// more than kWorst levels. (On lavapipe every pixel is within one level.)
struct Comparison {
    int max_diff = 0, over = 0;
};
Comparison compare(const ColorPicture& got, const ColorPicture& want, int tolerance) {
    Comparison c;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int i = 0; i < 3; ++i) {
                const int d = std::abs(level(got.at(x, y)[size_t(i)]) - level(want.at(x, y)[size_t(i)]));
                c.max_diff = std::max(c.max_diff, d);
                if (d > tolerance) {
                    ++c.over;
                    break;
                }
            }
    return c;
}

// How many pixels the effect moved by more than `levels` in some channel, and by how much
// at most: a pass that does nothing cannot pass the comparison.
Comparison change(const ColorPicture& a, const ColorPicture& b, int levels) { return compare(a, b, levels); }

TEST(SampleSceneEffects, ThePlainFrameIsTheSceneWithTheDepthOfItsPlanes) {
    const Plain& p = plain();
    ASSERT_EQ(p.picture.px.size(), size_t(kW) * kH);
    // Every pixel is one surface's colour or the clear colour, exactly: the composition
    // copied the scene unchanged.
    EXPECT_EQ(p.unmatched, 0);
    auto at = [&](int x, int y) {
        const tnrx::test::Rgba& c = p.picture.at(x, y);
        return std::array<int, 3>{level(c[0]), level(c[1]), level(c[2])};
    };
    // And it is where a CPU rasteriser of the scene's outlines puts each surface, the
    // nearest one in front: a shifted, flipped or scaled composition shows here.
    int rasterised = 0, differ = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool on_edge = false;
            const int s = surface_at(x, y, on_edge);
            if (on_edge) continue;
            ++rasterised;
            const std::array<int, 3> want =
                s < 0 ? std::array<int, 3>{64, 128, 191} : surface_color(sg::kScene[size_t(s)]);
            differ += at(x, y) != want;
        }
    EXPECT_GT(rasterised, kW * kH - 64);
    EXPECT_EQ(differ, 0);
    // The board at the centre, sky in the corners and above the mountain, the floor below
    // the board, the wall on the left, the mountain behind.
    EXPECT_EQ(at(32, 32), (std::array<int, 3>{255, 128, 32}));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 4}})
        EXPECT_EQ(at(x, y), (std::array<int, 3>{64, 128, 191})) << x << "," << y;
    EXPECT_EQ(at(32, 58), surface_color(sg::kScene[1]));
    EXPECT_EQ(at(14, 40), surface_color(sg::kScene[2]));
    EXPECT_EQ(at(50, 26), surface_color(sg::kScene[0]));
    // Depths: the board at z = 7, the mountain at 25000, the floor nearer at the bottom.
    EXPECT_NEAR(p.depth.at(32, 32), 1.0f - 2.0f / 7.0f, 1e-6f);
    EXPECT_NEAR(p.depth.at(50, 26), 1.0f - 2.0f / 25000.0f, 1e-7f);
    EXPECT_LT(p.depth.at(32, 58), p.depth.at(32, 57));
    EXPECT_EQ(p.depth.at(0, 0), 1.0f);
}

struct EffectCase {
    const char* name;
    std::map<std::string, std::string> env;
    int frame;           // the frame dumped; frame 1 has no scene (no TV size yet)
    int tolerance;       // levels per channel
    int outliers;        // pixels allowed past the tolerance
    int changed_levels;  // the effect moves at least `changed_pixels` pixels by more than this
    int changed_pixels;
    // And where it shows most: pixel (x, y)'s channel moves by at least `by` levels (a
    // negative `by`: darker by at least -by).
    int x, y, channel, by;
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class SampleSceneEffect : public ::testing::TestWithParam<EffectCase> {};

ColorPicture reference_for(const EffectCase& c, const ColorPicture& color, const DepthPicture& depth) {
    SceneEffectParams p;
    if (c.env.count("TNRX_GI")) return tnrx::test::global_illumination(color, depth, p);
    if (c.env.count("TNRX_AO")) return tnrx::test::ambient_occlusion(color, depth, p);
    if (c.env.count("TNRX_LOOK")) return tnrx::test::ulv_look(color, depth, p);
    if (c.env.count("TNRX_DOF_RADIUS")) p.dof_radius = std::stof(c.env.at("TNRX_DOF_RADIUS"));
    // The focus image starts at 50 and takes 10 % of the focus depth in every frame with a
    // scene: frames 2 .. frame.
    const float zf = tnrx::test::focus_after(tnrx::test::focus_depth(depth), c.frame - 1);
    return tnrx::test::depth_of_field(color, depth, p, zf, c.env.count("TNRX_FX_DEBUG") != 0);
}

TEST_P(SampleSceneEffect, MatchesItsReferenceOnTheSampleFrame) {
    const EffectCase& c = GetParam();
    const Plain& p = plain();
    ASSERT_EQ(p.unmatched, 0);
    const Frame f = run_frame(c.env, c.frame, (std::string(c.name) + ".bmp").c_str());
    // The scene effects ran on the scene colour buffer with its depth buffer, said once.
    EXPECT_EQ(count(f.out, "renderer: scene effects on target 100C0000 (64x64), depth 100C8000\n"), 1u)
        << f.out;
    const ColorPicture want = reference_for(c, p.picture, p.depth);
    keep_picture(want, std::string(c.name) + "_reference.bmp");
    const Comparison moved = change(f.picture, p.picture, c.changed_levels);
    EXPECT_GE(moved.over, c.changed_pixels) << "the effect hardly changed the frame";
    const Comparison ref_moved = change(want, p.picture, c.changed_levels);
    EXPECT_GE(ref_moved.over, c.changed_pixels) << "the reference hardly changed the frame";
    const Comparison diff = compare(f.picture, want, c.tolerance);
    EXPECT_LE(diff.over, c.outliers) << "largest difference " << diff.max_diff;
    EXPECT_LE(diff.max_diff, kWorst);
    const int moved_by =
        level(f.picture.at(c.x, c.y)[size_t(c.channel)]) - level(p.picture.at(c.x, c.y)[size_t(c.channel)]);
    if (c.by < 0) EXPECT_LE(moved_by, c.by) << c.x << "," << c.y;
    else EXPECT_GE(moved_by, c.by) << c.x << "," << c.y;
    if (c.env.count("TNRX_FX_DEBUG")) {
        // The in-focus band (blue) lies on the wall, where the focus after frame - 1 passes
        // from 50 towards the board's depth puts it: a wrong count of passes moves it.
        int band = 0;
        for (const tnrx::test::Rgba& px : f.picture.px) band += level(px[2]) == 255;
        EXPECT_GT(band, 5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachAlone, SampleSceneEffect,
    // GI lights the floor by the bright wall (green); AO darkens the crease at the board's
    // foot; the look's glow brightens the wall (blue); the blur carries the sky into the
    // mountain's edge (blue); the debug view shows the in-focus band on the wall (blue).
    // The blur radius is given in pixels at 1080 lines: 72 is 4.3 pixels on these 64.
    ::testing::Values(
        EffectCase{"gi", {{"TNRX_GI", "1"}}, 2, 2, 8, 6, 200, 19, 52, 1, 30},
        EffectCase{"ao", {{"TNRX_AO", "1"}}, 2, 2, 8, 20, 100, 33, 52, 1, -60},
        EffectCase{"ulv", {{"TNRX_LOOK", "ulv"}}, 2, 2, 8, 6, 3000, 25, 36, 2, 25},
        EffectCase{"dof", {{"TNRX_DOF", "1"}, {"TNRX_DOF_RADIUS", "72"}}, 18, 2, 8, 20, 120, 56, 31, 2, 30},
        EffectCase{
            "dof_debug", {{"TNRX_DOF", "1"}, {"TNRX_FX_DEBUG", "1"}}, 18, 2, 8, 60, 3000, 24, 40, 2, 100}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

}  // namespace
