// Surface format and present-mode choice, image count, the aspect-fit rectangle and the
// capture file's header.
#include "gfx/present/swapchain_choice.h"

#include <gtest/gtest.h>

#include "gfx/present/bmp_capture.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"

using namespace tnrx::gfx;

namespace {
// This names a colour space, not an sRGB-encoded format: UNORM formats are offered with it as
// well, and the cases below depend on keeping the two apart.
constexpr auto kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
constexpr auto kHdr = VK_COLOR_SPACE_HDR10_ST2084_EXT;
}  // namespace

TEST(SwapchainChoice, FormatPrefersUnormInSrgbNonLinearAndNeverAnSrgbEncoding) {
    struct Case {
        const char* what;
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR expected;
    };
    // Together the rows fix a ranking within kSrgb: BGRA unorm wins wherever it stands in the
    // list, other UNORM formats tie and the earlier one is kept, and an sRGB encoding is taken
    // only when nothing else is offered. An empty list still has to give a usable format.
    const std::vector<Case> cases = {
        {"sRGB first, RGBA unorm later",
         {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
        {"only sRGB encodings",
         {{VK_FORMAT_R8G8B8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
         {VK_FORMAT_R8G8B8A8_SRGB, kSrgb}},
        {"BGRA unorm wins over an earlier RGBA",
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb},
          {VK_FORMAT_R8G8B8A8_UNORM, kSrgb},
          {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
        {"ties keep the earlier",
         {{VK_FORMAT_A8B8G8R8_UNORM_PACK32, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
         {VK_FORMAT_A8B8G8R8_UNORM_PACK32, kSrgb}},
        {"another colour space scores nothing",
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kHdr}, {VK_FORMAT_A2R10G10B10_UNORM_PACK32, kSrgb}},
         {VK_FORMAT_A2R10G10B10_UNORM_PACK32, kSrgb}},
        {"empty list", {}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
    };
    for (const Case& c : cases) {
        const VkSurfaceFormatKHR f = choose_surface_format(c.offered);
        EXPECT_EQ(f.format, c.expected.format) << c.what;
        EXPECT_EQ(f.colorSpace, c.expected.colorSpace) << c.what;
    }
}

TEST(SwapchainChoice, PresentModeAndItsName) {
    const auto fifo = VK_PRESENT_MODE_FIFO_KHR, mailbox = VK_PRESENT_MODE_MAILBOX_KHR,
               immediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
    struct Case {
        std::vector<VkPresentModeKHR> offered;
        bool vsync;
        VkPresentModeKHR expected;
        const char* name;
    };
    // Without vsync mailbox beats immediate, even when listed after it, and fifo is the last
    // resort. With vsync it is fifo at once; the last row expects it although it was not offered,
    // which holds because Vulkan requires every surface to support it.
    const std::vector<Case> cases = {
        {{fifo, immediate}, false, immediate, "immediate"},
        {{fifo, immediate}, true, fifo, "fifo (vsync)"},
        {{fifo, immediate, mailbox}, false, mailbox, "mailbox"},
        {{fifo}, false, fifo, "fifo (vsync)"},
        {{mailbox}, true, fifo, "fifo (vsync)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_present_mode(c.offered, c.vsync), c.expected);
        EXPECT_STREQ(present_mode_name(choose_present_mode(c.offered, c.vsync)), c.name);
    }
}

TEST(SwapchainChoice, ImageCountIsOneAboveTheMinimumWithinTheMaximum) {
    VkSurfaceCapabilitiesKHR caps{};
    // Each row is minimum, maximum, expected count. A maximum of 0 means no limit in Vulkan, so
    // {2, 0} gives 3 and not 0. {3, 3} is held at 3, and {0, 8} shows that a minimum of 0 still
    // gives 2 images.
    const uint32_t table[][3] = {{1, 0, 2}, {2, 0, 3}, {3, 3, 3}, {0, 8, 2}, {4, 16, 5}};
    for (const auto& row : table) {
        caps.minImageCount = row[0];
        caps.maxImageCount = row[1];
        EXPECT_EQ(swapchain_image_count(caps), row[2]) << row[0] << " " << row[1];
    }
}

TEST(SwapchainChoice, AspectFitCentresTheScaledPicture) {
    struct Case {
        // W and H are the area to fill, w and h the picture.
        uint32_t W, H, w, h;
        BlitRect expected;
    };
    // In the first row the width sets the scale: 1920 / 1280 = 1.5, so the height is 720 * 1.5 =
    // 1080 and y = (1200 - 1080) / 2 = 60. The 1366x768 row rounds down, 1365.3 to 1365, and its
    // odd spare column leaves x at 0. The 960x540 row shrinks a larger picture.
    const std::vector<Case> cases = {
        {1920, 1200, 1280, 720, {0, 60, 1920, 1080}}, {2560, 1080, 1280, 720, {320, 0, 1920, 1080}},
        {1366, 768, 1280, 720, {0, 0, 1365, 768}},    {1280, 1024, 1280, 720, {0, 152, 1280, 720}},
        {1280, 720, 1280, 720, {0, 0, 1280, 720}},    {960, 540, 1920, 1080, {0, 0, 960, 540}},
        {1280, 720, 640, 720, {320, 0, 640, 720}},
    };
    for (const Case& c : cases) {
        const BlitRect r = aspect_fit(c.W, c.H, c.w, c.h);
        EXPECT_EQ(r.x, c.expected.x) << c.W << "x" << c.H;
        EXPECT_EQ(r.y, c.expected.y) << c.W << "x" << c.H;
        EXPECT_EQ(r.width, c.expected.width) << c.W << "x" << c.H;
        EXPECT_EQ(r.height, c.expected.height) << c.W << "x" << c.H;
    }
}

TEST(BmpCapture, HeaderFieldsForABottomUpThirtyTwoBitPicture) {
    const std::vector<uint8_t> h = bmp_header(1366, 768);
    ASSERT_EQ(h.size(), 54u);
    // Reads four bytes, lowest first, as BMP stores its numbers. The top byte is widened before
    // the shift, since a plain byte would be shifted as a signed int and could reach its sign bit.
    auto u32 = [&h](size_t at) {
        return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t{h[at + 3]} << 24;
    };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // The size of the whole file: 54 + 4196352 = 4196406 bytes.
    EXPECT_EQ(u32(2), 54u + 1366u * 768u * 4u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 1366u);
    // A positive height is what tells a reader that the bottom row comes first.
    EXPECT_EQ(u32(22), 768u);
    EXPECT_EQ(h[26] | h[27] << 8, 1);
    EXPECT_EQ(h[28] | h[29] << 8, 32);
    // The six remaining fields, from the compression at 30 to the last at 50; 0 there means
    // uncompressed pixels.
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32(at), 0u) << at;
}

TEST(BmpCapture, RowsAreWrittenBottomFirstWithTheTexelBytesAsStored) {
    TempFolder tmp;
    const uint8_t texels[] = {1, 2,  3,  4,  5,  6,  7,  8,  // top row
                              9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(write_bmp((tmp / "c.bmp").string(), texels, 2, 2));
    const std::string file = tmp.read("c.bmp");
    ASSERT_EQ(file.size(), 54u + 16u);
    // The second row, bytes 9 to 16, comes first in the file. Rows of four-byte texels need no
    // padding, so 16 bytes follow the header.
    EXPECT_EQ(file.substr(54), std::string(reinterpret_cast<const char*>(texels) + 8, 8) +
                                   std::string(reinterpret_cast<const char*>(texels), 8));
    // A missing folder is not created; the call reports failure.
    EXPECT_FALSE(write_bmp((tmp / "no/such/folder/c.bmp").string(), texels, 2, 2));
}

// The capture a user asked for: its line on a healthy disk, and on a full, read-only, not
// makeable or plain-file folder one line with the path and reason, no capture line, the
// old file as it was and nothing else left.
TEST(BmpCapture, ASavedCaptureNamesItsFileAndSize) {
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TempFolder tmp;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(save_capture((tmp / "shot_5.bmp").string(), texels, 2, 2));
    // The comparison is exact, so any other line on stdout fails the test as well.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "capture: " + (tmp / "shot_5.bmp").string() + " (2x2)\n");
    EXPECT_EQ(tmp.read("shot_5.bmp").size(), 54u + 16u);
}

class CaptureFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(CaptureFaults, ACaptureThatCannotBeWrittenIsToldOnce) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    WriteFaultFolder f;
    // The folder starts with an older capture of the same name, so untouched() can tell whether a
    // failed write damaged it. Where the fault cannot be set up the test is skipped, not passed.
    if (!f.prepare(GetParam().fault, tmp.path(), {{"shot_5.bmp", "old capture"}}))
        GTEST_SKIP() << "no mount namespace here";
    const uint8_t texels[16] = {};
    // Both streams are taken, because the failure must be told on stderr while stdout stays empty.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_capture(f.target("shot_5.bmp").string(), texels, 2, 2));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, "capture: cannot write " + f.reason("shot_5.bmp", false) + "\n");
    EXPECT_TRUE(f.untouched()) << f.listing();
}
// One test for each entry of kWriteFaults, named by write_fault_name.
INSTANTIATE_TEST_SUITE_P(Faults, CaptureFaults, testing::ValuesIn(kWriteFaults), write_fault_name);
