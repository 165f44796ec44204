// Pictures: bounds checked from the header and the file before decoding, the cache of 48
// (the 49th distinct picture stays empty), one texture per path, and a cached picture
// drawn by the GUI renderer on lavapipe beside the palette's colours.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "boot/ui/gui_texture.h"
#include "game/quests/quest_files.h"
#include "game/quests/quest_library.h"
#include "boot/ui/palette.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/gui_offscreen.h"

using namespace tnrx::boot::ui;

namespace {

// A PNG of w x h pixels of one colour.
std::filesystem::path write_png(const TempFolder& dir, const std::string& name, int w, int h,
                                Rgba c = {200, 100, 50, 255}) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = uint8_t(c.r);
        px[i + 1] = uint8_t(c.g);
        px[i + 2] = uint8_t(c.b);
        px[i + 3] = uint8_t(c.a);
    }
    const std::filesystem::path path = dir / name;
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4));
    return path;
}

TEST(DecodeImage, SidesAndFilesAreBoundedBeforeDecoding) {
    TempFolder dir;
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool decodes;
    };
    const std::filesystem::path fifo = dir / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path huge = dir / "huge.png";
    {
        // A sparse file larger than any picture: refused by its size, never read.
        std::filesystem::copy_file(write_png(dir, "seed.png", 2, 2), huge);
        std::filesystem::resize_file(huge, kMaxPictureFileBytes + 1);
    }
    dir.write("truncated.png", std::string("\x89PNG\r\n\x1a\n", 8));
    dir.write("text.png", "not a picture");
    dir.write("empty.png", "");
    std::filesystem::create_directory(dir / "folder.png");
    const Case cases[] = {
        {"8192 wide", write_png(dir, "w8192.png", 8192, 1), true},
        {"8192 high", write_png(dir, "h8192.png", 1, 8192), true},
        {"8193 wide", write_png(dir, "w8193.png", 8193, 1), false},
        {"8193 high", write_png(dir, "h8193.png", 1, 8193), false},
        {"1 x 1", write_png(dir, "one.png", 1, 1), true},
        {"missing", dir / "missing.png", false},
        {"truncated header", dir / "truncated.png", false},
        {"not a picture", dir / "text.png", false},
        {"empty file", dir / "empty.png", false},
        {"folder", dir / "folder.png", false},
        {"fifo", fifo, false},
        {"over the file bound", huge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> px;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(decode_image(c.path, px, w, h), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(px.size(), size_t(w) * h * 4);
            EXPECT_EQ(px[0], 200);
            EXPECT_EQ(px[3], 255);
        }
    }
}

// Four flat 4x4 blocks (flat so that JPEG keeps them close), opaque.
std::vector<uint8_t> block_picture() {
    static constexpr uint8_t kBlocks[4][3] = {{200, 40, 40}, {40, 180, 60}, {30, 60, 210}, {230, 220, 90}};
    std::vector<uint8_t> px(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* c = kBlocks[(y / 4) * 2 + x / 4];
            uint8_t* p = &px[size_t(y * 8 + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return px;
}

void write_bytes(const std::filesystem::path& path, const uint8_t* data, size_t n) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(n));
}

// The five picture extensions a quest or pack may use, one picture written in each.
TEST(DecodeImage, EveryPictureFormatDecodesToTheSamePixels) {
    TempFolder dir;
    const std::vector<uint8_t> px = block_picture();
    ASSERT_TRUE(stbi_write_png((dir / "p.png").c_str(), 8, 8, 4, px.data(), 8 * 4));
    ASSERT_TRUE(stbi_write_bmp((dir / "p.bmp").c_str(), 8, 8, 4, px.data()));
    ASSERT_TRUE(stbi_write_jpg((dir / "p.jpg").c_str(), 8, 8, 4, px.data(), 100));
    std::filesystem::copy_file(dir / "p.jpg", dir / "p.jpeg");
    uint8_t* webp = nullptr;
    const size_t webp_size = WebPEncodeLosslessRGBA(px.data(), 8, 8, 8 * 4, &webp);
    ASSERT_GT(webp_size, 0u);
    write_bytes(dir / "p.webp", webp, webp_size);
    WebPFree(webp);
    struct Case {
        const char* name;
        int tolerance;
    };
    for (const Case c :
         {Case{"p.png", 0}, Case{"p.bmp", 0}, Case{"p.webp", 0}, Case{"p.jpg", 12}, Case{"p.jpeg", 12}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> got;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(picture_readable(dir / c.name));
        ASSERT_TRUE(decode_image(dir / c.name, got, w, h));
        ASSERT_EQ(w, 8u);
        ASSERT_EQ(h, 8u);
        ASSERT_EQ(got.size(), px.size());
        int worst = 0;
        for (size_t i = 0; i < px.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(px[i])));
        EXPECT_LE(worst, c.tolerance);
    }
}

// A picture file that cannot be shown (here a broken WebP) no longer hides the next
// extension's picture; a sound one still wins in its place.
TEST(DecodeImage, AnUnreadablePictureGivesWayToTheNextExtension) {
    TempFolder dir;
    const std::vector<uint8_t> px = block_picture();
    ASSERT_TRUE(stbi_write_bmp((dir / "q_1.bmp").c_str(), 8, 8, 4, px.data()));
    dir.write("q_1.webp", std::string("RIFF\x10\0\0\0WEBPVP8 broken", 22));
    EXPECT_FALSE(picture_readable(dir / "q_1.webp"));
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.bmp");
    uint8_t* webp = nullptr;
    const size_t webp_size = WebPEncodeLosslessRGBA(px.data(), 8, 8, 8 * 4, &webp);
    write_bytes(dir / "q_1.webp", webp, webp_size);
    WebPFree(webp);
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.webp");
    // Over the size bound or a side too long: refused from the header as decode_image does.
    write_png(dir, "q_1.png", 8193, 1);
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.webp");

    // Good headers, broken bodies: each gives way like an unreadable header.
    std::filesystem::remove(dir / "q_1.webp");
    int w = 0, h = 0;
    const std::filesystem::path png = write_png(dir, "q_1.png", 8, 8);
    std::ifstream in(png, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 33u);
    std::fill(bytes.begin() + 33, bytes.end(), uint8_t{0x5a});  // everything after the IHDR chunk
    write_bytes(png, bytes.data(), bytes.size());
    int channels = 0;
    ASSERT_TRUE(stbi_info(png.c_str(), &w, &h, &channels)) << "the header still reads";
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.bmp");
    std::vector<uint8_t> webp_bytes;
    {
        uint8_t* encoded = nullptr;
        const size_t size = WebPEncodeLosslessRGBA(px.data(), 8, 8, 8 * 4, &encoded);
        webp_bytes.assign(encoded, encoded + size);
        WebPFree(encoded);
    }
    ASSERT_GT(webp_bytes.size(), 30u);
    std::fill(webp_bytes.begin() + 30, webp_bytes.end(), uint8_t{0xff});  // after the lossless header
    write_bytes(dir / "q_1.webp", webp_bytes.data(), webp_bytes.size());
    ASSERT_TRUE(WebPGetInfo(webp_bytes.data(), webp_bytes.size(), &w, &h)) << "the header still reads";
    std::filesystem::remove(png);
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.bmp");

    // A JPEG whose frame header comes after more than 1 MiB of metadata is still a picture,
    // ahead of the broken WebP.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(
        [](void* to, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(to);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &jpeg, 8, 8, 4, px.data(), 90));
    std::vector<uint8_t> metadata;
    for (int segment = 0; segment < 20; ++segment) {
        metadata.insert(metadata.end(), {0xff, 0xe1, 0xff, 0xff});  // APP1 of the largest length
        metadata.resize(metadata.size() + 0xfffd, uint8_t{'m'});
    }
    ASSERT_GT(metadata.size(), size_t{1} << 20);
    jpeg.insert(jpeg.begin() + 2, metadata.begin(), metadata.end());  // after the start marker
    write_bytes(dir / "q_1.jpg", jpeg.data(), jpeg.size());
    EXPECT_EQ(tnrx::game::find_picture(dir.path(), "q_1", picture_readable), dir / "q_1.jpg");
}

// A few header bytes that claim the largest sides: a 54-byte BMP (whose decode would
// give 256 MB of zeros) and a PNG of a header and no pixel data.
std::vector<uint8_t> claiming_bmp() {
    std::vector<uint8_t> b(54, 0);
    const auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, 54, 4);
    put(10, 54, 4);  // the pixels' offset: the end of the file
    put(14, 40, 4);
    put(18, kMaxPictureSide, 4);
    put(22, kMaxPictureSide, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return b;
}
std::vector<uint8_t> claiming_png() {
    std::vector<uint8_t> p = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto chunk = [&](const char* type, std::vector<uint8_t> data) {
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        uint32_t crc = 0xffffffffu;
        for (uint8_t byte : body) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        for (int i = 3; i >= 0; --i) p.push_back(uint8_t(data.size() >> (8 * i)));
        p.insert(p.end(), body.begin(), body.end());
        for (int i = 3; i >= 0; --i) p.push_back(uint8_t(crc >> (8 * i)));
    };
    chunk("IHDR", {0, 0, 0x20, 0, 0, 0, 0x20, 0, 8, 6, 0, 0, 0});  // 8192 x 8192, RGBA8
    chunk("IEND", {});
    return p;
}

// The library's scan judges such pictures by their header alone: the PNG, whose decode
// fails, is taken over the sound BMP beside it (a decode at scan would have refused it),
// and the BMPs pass without 256 MB each; the PNG is refused where it is first drawn.
TEST(DecodeImage, PicturesClaimingMoreThanTheirFileHoldsAreJudgedByTheirHeaderAtScan) {
    TempFolder dir;
    const std::vector<uint8_t> bmp = claiming_bmp(), png = claiming_png(), px = block_picture();
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info_from_memory(bmp.data(), int(bmp.size()), &w, &h, &channels));
    ASSERT_EQ(w, int(kMaxPictureSide));
    ASSERT_TRUE(stbi_info_from_memory(png.data(), int(png.size()), &w, &h, &channels));
    ASSERT_EQ(h, int(kMaxPictureSide));
    for (int id = 1; id <= 40; ++id) {
        const std::string stem = "q_" + std::to_string(id);
        dir.write(stem + ".quest", std::string("QTDS\0\0\0\0\0\0\0\0", 12));
        if (id % 2) {
            write_bytes(dir / (stem + ".png"), png.data(), png.size());
            ASSERT_TRUE(stbi_write_bmp((dir / (stem + ".bmp")).c_str(), 8, 8, 4, px.data()));
        } else {
            write_bytes(dir / (stem + ".bmp"), bmp.data(), bmp.size());
        }
    }
    const tnrx::game::QuestLibrary library = tnrx::game::scan_quest_library(dir.path(), picture_readable);
    ASSERT_EQ(library.quests.size(), 40u);
    for (const tnrx::game::QuestEntry& q : library.quests) {
        SCOPED_TRACE(q.label);
        EXPECT_EQ(q.picture, dir / ("q_" + std::to_string(q.id) + (q.id % 2 ? ".png" : ".bmp")));
    }
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(decode_image(dir / "q_1.png", pixels, width, height));
}

class PictureCacheTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(gpu.validation_errors(), 0u); }
    GuiOffscreen gpu{256, 128, false};
};

TEST_F(PictureCacheTest, FortyEightPicturesThenNoneAndFailuresAreNeverRetried) {
    TempFolder dir;
    PictureCache cache(gpu.ctx, &gpu.renderer, gpu.renderer.font_sampler());
    EXPECT_EQ(cache.cached_gui_texture({}), nullptr);
    const std::filesystem::path wide = write_png(dir, "wide.png", 8193, 1);
    EXPECT_EQ(cache.cached_gui_texture(wide), nullptr);
    EXPECT_TRUE(cache.failed(wide));
    // Made valid afterwards, it is still not tried again.
    write_png(dir, "wide.png", 4, 4);
    EXPECT_EQ(cache.cached_gui_texture(wide), nullptr);

    std::vector<const GuiTexture*> textures;
    for (int i = 0; i < 49; ++i)
        textures.push_back(cache.cached_gui_texture(write_png(dir, "p" + std::to_string(i) + ".png", 3, 2)));
    for (int i = 0; i < 48; ++i) {
        ASSERT_NE(textures[size_t(i)], nullptr) << i;
        EXPECT_EQ(textures[size_t(i)]->width, 3u);
        EXPECT_EQ(textures[size_t(i)]->height, 2u);
        EXPECT_NE(textures[size_t(i)]->texture_id, VK_NULL_HANDLE);
    }
    EXPECT_EQ(textures[48], nullptr);
    EXPECT_EQ(cache.size(), 48u);
    // The same path gives the same texture; the 49th stays empty after others were drawn.
    EXPECT_EQ(cache.cached_gui_texture(dir / "p7.png"), textures[7]);
    EXPECT_EQ(cache.cached_gui_texture(dir / "p48.png"), nullptr);
    EXPECT_TRUE(cache.failed(dir / "p48.png"));
    vkDeviceWaitIdle(gpu.ctx->device);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(PictureCacheTest, ACachedPictureIsDrawnBesideThePalette) {
    TempFolder dir;
    PictureCache cache(gpu.ctx, &gpu.renderer, gpu.renderer.font_sampler());
    const GuiTexture* picture =
        cache.cached_gui_texture(write_png(dir, "teal.png", 8, 8, {20, 160, 150, 255}));
    ASSERT_NE(picture, nullptr);
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().DisplaySize = ImVec2(256, 128);
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(gpu.renderer.upload_font_atlas());
    ImGui::NewFrame();
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddImage(reinterpret_cast<ImTextureID>(picture->texture_id), ImVec2(10, 10), ImVec2(74, 74));
    fg->AddRectFilled(ImVec2(90, 10), ImVec2(120, 40), kAccent);
    fg->AddRectFilled(ImVec2(130, 10), ImVec2(160, 40), kTextMuted);
    ImGui::Render();
    const std::vector<uint8_t> px = gpu.draw(ImGui::GetDrawData());
    gpu.save(px, "gui-picture");
    EXPECT_TRUE(near(gpu.at(px, 40, 40), {20, 160, 150, 255})) << gpu.at(px, 40, 40);
    EXPECT_TRUE(near(gpu.at(px, 100, 20), {236, 178, 84, 255})) << gpu.at(px, 100, 20);
    EXPECT_TRUE(near(gpu.at(px, 140, 20), {170, 160, 145, 255})) << gpu.at(px, 140, 20);
    ImGui::DestroyContext(context);
    vkDeviceWaitIdle(gpu.ctx->device);
    cache.clear();
}

}  // namespace
