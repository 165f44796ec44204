// Vanteo's renderer of GUI draw data on lavapipe with the validation layer: offscreen in
// dynamic rendering and in an emulated render pass (a filled box, a picture bound per
// draw command beside the font atlas, text, a clip rectangle), and inside the windowed
// presenter's overlay pass under Xvfb. Captures go to the build's test-captures folder.
#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>
#include <iterator>

#include "tests/gfx/gui_offscreen.h"
#include "tests/fixtures/xvfb_display.h"

namespace {

struct GuiContext {
    GuiContext(float w, float h) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(w, h);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::GetIO().IniFilename = nullptr;
    }
    ~GuiContext() { ImGui::DestroyContext(); }
};

// A 2 x 2 picture: red, green / blue, white.
const uint8_t kQuad[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// One frame: an amber box, the picture at 64 x 64, a white text, a clipped magenta box.
ImDrawData* test_frame(ImTextureID picture) {
    ImGui::NewFrame();
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), IM_COL32(236, 178, 84, 255));
    fg->AddImage(picture, ImVec2(100, 10), ImVec2(164, 74));
    fg->AddText(ImVec2(10, 100), IM_COL32(255, 255, 255, 255), "Vanteo %s %d");
    fg->PushClipRect(ImVec2(200, 10), ImVec2(220, 30));
    fg->AddRectFilled(ImVec2(180, 0), ImVec2(260, 60), IM_COL32(255, 0, 255, 255));
    fg->PopClipRect();
    fg->AddRectFilled(ImVec2(300, 10), ImVec2(340, 50), IM_COL32(255, 255, 255, 128));
    ImGui::Render();
    return ImGui::GetDrawData();
}

int white_pixels(const GuiOffscreen& gpu, const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += gpu.at(px, x, y).r > 200 && gpu.at(px, x, y).g > 200;
    return n;
}

class OffscreenGui : public ::testing::TestWithParam<bool> {};

TEST_P(OffscreenGui, BoxPictureTextAndClipLandWhereDrawn) {
    GuiOffscreen gpu(400, 160, GetParam());
    GuiContext gui(400, 160);
    ASSERT_TRUE(gpu.renderer.upload_font_atlas());
    tnrx::gfx::UploadedImage quad;
    ASSERT_TRUE(tnrx::gfx::upload_rgba_image(*gpu.ctx, kQuad, 2, 2, quad));
    VkDescriptorSet set = gpu.renderer.add_texture(gpu.renderer.font_sampler(), quad.view,
                                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    ASSERT_NE(set, VK_NULL_HANDLE);

    const std::vector<uint8_t> px =
        gpu.draw(test_frame(reinterpret_cast<ImTextureID>(set)), {20, 16, 12, 255});
    gpu.save(px, std::string("gui-renderer-") + (GetParam() ? "legacy" : "core13"));

    EXPECT_TRUE(near(gpu.at(px, 30, 30), {236, 178, 84, 255})) << gpu.at(px, 30, 30);
    EXPECT_TRUE(near(gpu.at(px, 5, 5), {20, 16, 12, 255})) << gpu.at(px, 5, 5);
    // Each quadrant of the picture near its texel's centre (linear filtering).
    EXPECT_TRUE(near(gpu.at(px, 116, 26), {255, 0, 0, 255}, 8)) << gpu.at(px, 116, 26);
    EXPECT_TRUE(near(gpu.at(px, 148, 26), {0, 255, 0, 255}, 8)) << gpu.at(px, 148, 26);
    EXPECT_TRUE(near(gpu.at(px, 116, 58), {0, 0, 255, 255}, 8)) << gpu.at(px, 116, 58);
    EXPECT_TRUE(near(gpu.at(px, 148, 58), {255, 255, 255, 255}, 8)) << gpu.at(px, 148, 58);
    // The text is drawn from the font atlas as given (no format expansion: 12 glyphs).
    EXPECT_GT(white_pixels(gpu, px, 10, 100, 110, 116), 40);
    // Only the clip rectangle of the magenta box is drawn.
    EXPECT_TRUE(near(gpu.at(px, 210, 20), {255, 0, 255, 255})) << gpu.at(px, 210, 20);
    EXPECT_TRUE(near(gpu.at(px, 190, 20), {20, 16, 12, 255})) << gpu.at(px, 190, 20);
    EXPECT_TRUE(near(gpu.at(px, 230, 20), {20, 16, 12, 255})) << gpu.at(px, 230, 20);
    EXPECT_TRUE(near(gpu.at(px, 210, 40), {20, 16, 12, 255})) << gpu.at(px, 210, 40);
    // Half-transparent white blends over the clear colour.
    const Rgba blended = gpu.at(px, 320, 30);
    EXPECT_NEAR(blended.r, (255 + 20) / 2, 2);
    EXPECT_NEAR(blended.b, (255 + 12) / 2, 2);

    // A second frame reuses the renderer (another vertex slot) and draws the same.
    const std::vector<uint8_t> again =
        gpu.draw(test_frame(reinterpret_cast<ImTextureID>(set)), {20, 16, 12, 255});
    EXPECT_EQ(again, px);

    gpu.renderer.remove_texture(set);
    vkDeviceWaitIdle(gpu.ctx->device);
    tnrx::gfx::destroy_uploaded_image(gpu.ctx->device, quad);
    EXPECT_EQ(gpu.validation_errors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, OffscreenGui, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Core13"; });

// The presenter's capture: a bottom-up BMP of the swapchain's B, G, R, A bytes.
std::vector<uint8_t> read_capture(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 54) return {};
    auto u32 = [&file](size_t at) {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24;
    };
    w = u32(18);
    h = u32(22);
    std::vector<uint8_t> rows(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        std::copy_n(file.begin() + 54 + std::ptrdiff_t(size_t(w) * 4 * (h - 1 - y)), size_t(w) * 4,
                    rows.begin() + std::ptrdiff_t(size_t(w) * 4 * y));
    return rows;
}

class OverlayGui : public ::testing::TestWithParam<bool> {};

TEST_P(OverlayGui, DrawsInsideThePresentersOverlayPass) {
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok());
    StdoutCapture out;
    if (GetParam()) setenv("TNRX_VK_LEGACY", "1", 1);
    else unsetenv("TNRX_VK_LEGACY");
    {
        tnrx::gfx::Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 640, 360, false)) << p.error;
        tnrx::gfx::ImguiRenderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(*p.vulkan_context(), p.swapchain_format(), error)) << error;
        GuiContext gui(640, 360);
        ASSERT_TRUE(renderer.upload_font_atlas());
        ImGui::NewFrame();
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(100, 100), ImVec2(200, 150),
                                                      IM_COL32(236, 178, 84, 255));
        ImGui::Render();
        ImDrawData* data = ImGui::GetDrawData();
        p.set_overlay_renderer(
            [&](VkCommandBuffer cmd, VkExtent2D extent) { renderer.render(data, cmd, extent); });
        const std::string path = std::string(TNRX_TEST_CAPTURE_DIR) + "/gui-overlay-" +
                                 (GetParam() ? "legacy" : "core13") + ".bmp";
        std::filesystem::create_directories(TNRX_TEST_CAPTURE_DIR);
        std::filesystem::remove(path);
        p.request_capture(path);
        p.present_color(0, 0, 1);
        p.set_overlay_renderer({});
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> bgra = read_capture(path, w, h);
        ASSERT_FALSE(bgra.empty());
        // The GUI's pixels are window pixels: scale to the capture's size.
        auto px = [&](float x, float y) {
            const size_t i = (size_t(y * float(h) / 360.0f) * w + size_t(x * float(w) / 640.0f)) * 4;
            return Rgba{bgra[i + 2], bgra[i + 1], bgra[i], 255};
        };
        EXPECT_TRUE(near(px(150, 125), {236, 178, 84, 255})) << px(150, 125);
        EXPECT_TRUE(near(px(50, 50), {0, 0, 255, 255})) << px(50, 50);
        vkDeviceWaitIdle(p.vulkan_context()->device);
        renderer.shutdown();
    }
    EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, OverlayGui, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Legacy" : "Core13"; });

}  // namespace
