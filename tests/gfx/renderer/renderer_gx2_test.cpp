// The GX2 emulation with the Vulkan renderer on lavapipe: a colour buffer cleared, scanned
// out and presented through the gx2 handlers, as the game's frame loop does it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/present/presenter.h"
#include "tests/gfx/gx2_fixture.h"
#include "tests/gfx/stdout_capture.h"

using namespace tnrx;

using namespace tnrx::test;

namespace {

class Gx2OnVulkan : public Gx2World {
protected:
    StdoutCapture capture;
    tnrx::gfx::Presenter presenter;

    void TearDown() override {
        tnrx::gfx::gx2().renderer.reset();  // before the presenter's device goes
        hle_state()->presenter = nullptr;
        EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u) << capture.text();
    }
};

}  // namespace

TEST_F(Gx2OnVulkan, ClearScanOutAndSwapPresentTheClearColour) {
    setenv("TNRX_FPS", "max", 1);
    ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
    hle_state()->presenter = &presenter;
    setup_gx2(false);  // the real renderer, made by the set-up from the presenter's device
    ASSERT_TRUE(tnrx::gfx::gx2().renderer);

    // A 64x64 RGBA8 colour buffer record at kData, its image 0x1000 further.
    const uint32_t record = kData, image = kData + 0x1000;
    const uint32_t words[] = {1, 64, 64, 1, 1, 0x1A, 0, 2, 64 * 64 * 4, image};
    for (uint32_t i = 0; i < 10; ++i) set_word(record + i * 4, words[i]);
    set_word(record + 48, 4);   // tile mode
    set_word(record + 60, 64);  // pitch
    GuestContext clear = ctx({record});
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) clear.f[i + 1].ps0 = color[i];
    call("GX2ClearColor", clear);
    call("GX2CopyColorBufferToScanBuffer", ctx({record, 1}));
    call("GX2SwapScanBuffers", ctx());
    EXPECT_EQ(word(image), 0u);  // the GPU cleared it, not guest memory

    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    {
        const tnrx::gfx::Gx2Lock lock;
        ASSERT_TRUE(tnrx::gfx::gx2().renderer->read_presented_image(rgba, width, height));
    }
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
    ASSERT_EQ(rgba.size(), 64u * 64u * 4u);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const uint32_t texel = uint32_t(rgba[i]) << 24 | rgba[i + 1] << 16 | rgba[i + 2] << 8 | rgba[i + 3];
        ASSERT_EQ(texel, 0xFF8000FFu) << i;
    }
}
