// Buffers and images with their own memory: what is written through a mapping is what the
// device reads, and a failure at any step leaves null handles and nothing alive (the
// validation layer names every object still alive when the device goes).
#include "gfx/vulkan/vk_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "gfx/present/presenter.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"

using namespace tnrx::gfx;

namespace {

// Coherent memory needs no explicit flush or invalidate, so the tests can use plain memcpy and
// memcmp on the mapping.
constexpr VkMemoryPropertyFlags kHost =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// No memory type is both: protected memory is never host visible.
constexpr VkMemoryPropertyFlags kNoSuchMemory =
    VK_MEMORY_PROPERTY_PROTECTED_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

// Counts the occurrences of the marker. The search resumes one character after each hit, which
// counts none twice, and text without the marker gives 0.
size_t validation_errors(const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("Validation Error"); at != std::string::npos;
         at = text.find("Validation Error", at + 1))
        ++n;
    return n;
}

}  // namespace

// Sends a pattern from a mapped buffer through an image into a second mapped buffer and compares
// the bytes. The presenter lives in an inner scope so that the device is gone before the captured
// text is read; objects left alive are reported only at that point.
TEST(VkObjects, AMappedBufferHoldsWhatTheDeviceCopiesThroughAnImage) {
    StdoutCapture capture;
    {
        Presenter presenter;
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
        const VulkanContext ctx = *presenter.vulkan_context();
        constexpr uint32_t kSide = 8;
        // 8 * 8 pixels of 4 bytes make 256 bytes.
        constexpr VkDeviceSize kBytes = kSide * kSide * 4;
        VkBuffer source = VK_NULL_HANDLE, target = VK_NULL_HANDLE;
        VkDeviceMemory source_memory = VK_NULL_HANDLE, target_memory = VK_NULL_HANDLE;
        void* written = nullptr;
        void* read = nullptr;
        ASSERT_TRUE(create_bound_buffer(ctx.device, ctx.physical_device, kBytes,
                                        VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kHost, source, source_memory,
                                        &written));
        ASSERT_TRUE(create_bound_buffer(ctx.device, ctx.physical_device, kBytes,
                                        VK_BUFFER_USAGE_TRANSFER_DST_BIT, kHost, target, target_memory,
                                        &read));
        ASSERT_NE(written, nullptr);
        ASSERT_NE(read, nullptr);
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory image_memory = VK_NULL_HANDLE;
        ASSERT_TRUE(create_bound_image(
            ctx.device, ctx.physical_device,
            image_2d_info(VK_FORMAT_R8G8B8A8_UNORM, kSide, kSide,
                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image, image_memory));

        std::vector<uint8_t> pattern(kBytes);
        // As 7 is odd, the 256 bytes all differ: index 0 gives 3, index 36 gives 255 and index 37
        // wraps to 6. A shifted or swapped byte therefore shows up in the comparison.
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
        std::memcpy(written, pattern.data(), pattern.size());
        // Cleared first, so that a copy that never ran can't pass on leftover memory.
        std::memset(read, 0, kBytes);
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            // The zeroed row length and image height mean tightly packed rows, which matches
            // kBytes. Both copies use the same region.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSide, kSide, 1};
            image_barrier(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            vkCmdCopyBufferToImage(cmd, source, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // Besides changing the layout, this makes the first copy's writes visible to the
            // second, which could otherwise read the image too early.
            image_barrier(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target, 1, &region);
        });
        EXPECT_EQ(std::memcmp(read, pattern.data(), pattern.size()), 0);

        // These are bare handles with no owner, so they are destroyed by hand, each object before
        // its memory and all of them before the presenter closes.
        vkDestroyImage(ctx.device, image, nullptr);
        vkFreeMemory(ctx.device, image_memory, nullptr);
        for (auto [buffer, memory] : {std::pair{source, source_memory}, std::pair{target, target_memory}}) {
            vkDestroyBuffer(ctx.device, buffer, nullptr);
            vkFreeMemory(ctx.device, memory, nullptr);
        }
    }
    EXPECT_EQ(validation_errors(capture.text()), 0u);
}

// Asks for memory that no type can provide, so that creation fails on the memory and not on the
// buffer or image description. Whatever was made before that step has to be undone.
TEST(VkObjects, AFailedStepLeavesNullHandlesAndNothingAlive) {
    StdoutCapture capture;
    {
        Presenter presenter;
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
        const VulkanContext ctx = *presenter.vulkan_context();
        // Handles that hold something before the call: a failure must not leave them as they were.
        const auto stale_buffer = reinterpret_cast<VkBuffer>(uintptr_t{0x1234});
        const auto stale_memory = reinterpret_cast<VkDeviceMemory>(uintptr_t{0x5678});
        // Runs once without and once with a request for a mapping, since the mapped pointer is an
        // extra output that also has to be reset.
        for (const bool mapped : {false, true}) {
            VkBuffer buffer = stale_buffer;
            VkDeviceMemory memory = stale_memory;
            // Starts as non-null, so the check below can tell a reset pointer from an untouched
            // one.
            void* pointer = reinterpret_cast<void*>(uintptr_t{1});
            EXPECT_FALSE(create_bound_buffer(ctx.device, ctx.physical_device, 256,
                                             VK_BUFFER_USAGE_TRANSFER_SRC_BIT, kNoSuchMemory, buffer, memory,
                                             mapped ? &pointer : nullptr));
            EXPECT_EQ(buffer, VK_NULL_HANDLE);
            EXPECT_EQ(memory, VK_NULL_HANDLE);
            if (mapped) {
                EXPECT_EQ(pointer, nullptr);
            }
        }
        // The same check for images: both handles start with made-up values and must come back
        // null.
        VkImage image = reinterpret_cast<VkImage>(uintptr_t{0x1234});
        VkDeviceMemory memory = stale_memory;
        EXPECT_FALSE(
            create_bound_image(ctx.device, ctx.physical_device,
                               image_2d_info(VK_FORMAT_R8G8B8A8_UNORM, 16, 16, VK_IMAGE_USAGE_SAMPLED_BIT),
                               kNoSuchMemory, image, memory));
        EXPECT_EQ(image, VK_NULL_HANDLE);
        EXPECT_EQ(memory, VK_NULL_HANDLE);
    }
    // Null handles alone don't prove the cleanup. A buffer or image that was created and then
    // forgotten would be named by the validation layer when the device closed above.
    EXPECT_EQ(validation_errors(capture.text()), 0u);
}
