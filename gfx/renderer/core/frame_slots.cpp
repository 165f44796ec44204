// Frame slots (lazy begin, submission) and GPU memory: streaming buffers, the device-local
// arena and the per-slot descriptor pools.
#include <cstring>
#include <mutex>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/renderer/report/renderer_statistics.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"

namespace tnrx::gfx {
namespace {

// Smallest sizes of a new buffer, 32 MiB for streaming and 64 MiB for the arena; a larger request
// gets a buffer of its own size.
constexpr uint64_t kStreamBlock = 32ull << 20, kArenaBlock = 64ull << 20;

// Works for alignments that are not powers of two: 300 at 256 leaves a rest of 44 and gives 512,
// while 512 stays 512. Alignment 0 means none.
uint64_t round_up(uint64_t value, uint64_t alignment) {
    if (alignment == 0) return value;
    const uint64_t rest = value % alignment;
    return rest ? value + (alignment - rest) : value;
}

}  // namespace

// Sets from this pool cannot be freed singly, as the flag for that is not set; they go back
// together when the pool is reset or destroyed. A pool is full when either the sets or one
// descriptor type runs out.
VkDescriptorPool VkRenderer::create_descriptor_pool() {
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16384},
                                          {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16384}};
    VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 8192;
    dpi.poolSizeCount = 2;
    dpi.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device, &dpi, nullptr, &pool) != VK_SUCCESS) return VK_NULL_HANDLE;
    return pool;
}

// On success, mapped is non-null only for host-visible memory, which stays mapped for the buffer's
// life.
bool VkRenderer::create_buffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags wanted,
                               StreamBuffer& out) {
    out = StreamBuffer{};
    void* p = nullptr;
    if (!create_bound_buffer(device, context.physical_device, size, usage, wanted, out.buffer, out.memory,
                             (wanted & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) ? &p : nullptr))
        return false;
    out.mapped = static_cast<uint8_t*>(p);
    out.size = size;
    return true;
}

// Clearing the record makes a second call on it harmless. The GPU must be done with the buffer.
void VkRenderer::destroy_buffer(StreamBuffer& b) {
    if (b.buffer) vkDestroyBuffer(device, b.buffer, nullptr);
    if (b.memory) vkFreeMemory(device, b.memory, nullptr);  // unmaps too
    b = StreamBuffer{};
}

// Starts recording on first use in a frame and does nothing after that, so any method that records
// may call it. The wait on the slot's fence comes first: it proves that the slot's previous
// submission, two frames back, has finished, and everything below reuses or destroys what that
// submission used.
void VkRenderer::begin_frame_slot() {
    if (frames_.recording) return;
    FrameSlot& s = slot();
    const uint32_t index = static_cast<uint32_t>(frames_.frame_counter & 1);
    vkWaitForFences(device, 1, &s.fence, VK_TRUE, UINT64_MAX);
    vkResetFences(device, 1, &s.fence);
    // Slot 0 owns queries 0 and 1, slot 1 owns 2 and 3. They are read before the new command
    // buffer resets them. Ticks times nanoseconds per tick, over 1e6, gives milliseconds:
    // 2,000,000 ticks at 1.0 make 2 ms.
    if (s.timestamps_written && frames_.query_pool) {
        uint64_t stamps[2] = {};
        if (vkGetQueryPoolResults(device, frames_.query_pool, 2 * index, 2, sizeof(stamps), stamps,
                                  sizeof(uint64_t), VK_QUERY_RESULT_64_BIT) == VK_SUCCESS)
            add_frame_sample(frames_.gpu_ms_samples, static_cast<float>(double(stamps[1] - stamps[0]) *
                                                                        frames_.timestamp_period / 1e6));
        uint64_t used = 0;
        // The sum must be taken before the streams are emptied further down.
        for (const StreamBuffer& b : s.streams) used += b.used;
        add_frame_sample(frames_.streamed_mb_samples, static_cast<float>(double(used) / double(1 << 20)));
    }
    s.timestamps_written = false;
    for (auto& image : s.deferred_images) destroy_image(*image);
    s.deferred_images.clear();
    for (StreamBuffer& b : s.deferred_buffers) destroy_buffer(b);
    s.deferred_buffers.clear();
    for (StreamBuffer& b : s.streams) b.used = 0;
    if (s.pool) vkResetDescriptorPool(device, s.pool, 0);
    // The overflow pools last one frame; the slot's main pool is reset and kept.
    for (VkDescriptorPool p : s.extra_pools) vkDestroyDescriptorPool(device, p, nullptr);
    s.extra_pools.clear();
    vkResetCommandBuffer(s.cmd, 0);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(s.cmd, &bi);
    if (frames_.query_pool) {
        // Queries must be reset before they are written again, and outside a render pass.
        vkCmdResetQueryPool(s.cmd, frames_.query_pool, 2 * index, 2);
        vkCmdWriteTimestamp(s.cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, frames_.query_pool, 2 * index);
    }
    frames_.recording = true;
}

void VkRenderer::end_active_rendering() {
    // The scope reports whether rendering was open, so the end command is recorded only then and
    // repeated calls do no harm.
    if (stages_->scope.close()) cmd_end_rendering(cmd());
}

// Begins the slot if nothing was recorded, so a frame without draws still submits a valid command
// buffer and signals its fence.
void VkRenderer::submit_frame_slot() {
    begin_frame_slot();
    end_active_rendering();
    FrameSlot& s = slot();
    if (frames_.query_pool) {
        vkCmdWriteTimestamp(s.cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, frames_.query_pool,
                            2 * static_cast<uint32_t>(frames_.frame_counter & 1) + 1);
        s.timestamps_written = true;
    }
    vkEndCommandBuffer(s.cmd);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &s.cmd;
    {
        std::unique_lock<std::mutex> hold;
        // Vulkan requires access to a queue to be serialised by the caller; the lock is taken only
        // when the context supplies a mutex.
        if (context.queue_mutex) hold = std::unique_lock<std::mutex>(*context.queue_mutex);
        vkQueueSubmit(context.queue, 1, &si, s.fence);
    }
    frames_.recording = false;
    // Flips the low bit, so slot() names the other slot from here on.
    ++frames_.frame_counter;
}

void VkRenderer::wait_last_submission() {
    // The counter has already moved on: at 5 the last submission was frame 4, in slot 0.
    const FrameSlot& last = frames_.slots[(frames_.frame_counter - 1) & 1];
    vkWaitForFences(device, 1, &last.fence, VK_TRUE, UINT64_MAX);
}

// Hands out mapped memory that lives until this slot is begun again, taken from the first stream
// buffer with room. With 100 bytes used, 64 bytes at alignment 256 start at 256 and leave used at
// 320.
BufferSpan VkRenderer::stream_alloc(uint64_t size, uint64_t alignment) {
    // The slot's memory is emptied when it begins, after its fence: spans handed out
    // before that would still be read by the GPU and then handed out again.
    begin_frame_slot();
    FrameSlot& s = slot();
    for (StreamBuffer& b : s.streams) {
        const uint64_t offset = round_up(b.used, alignment);
        if (offset + size <= b.size) {
            b.used = offset + size;
            return {b.buffer, offset, b.mapped + offset};
        }
    }
    StreamBuffer b;
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                                     VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (!create_buffer(std::max(size, kStreamBlock), usage,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, b))
        return {};  // memory exhausted: callers test the buffer
    // A new buffer is handed out from offset 0, which meets every alignment.
    b.used = size;
    s.streams.push_back(b);
    return {b.buffer, 0, b.mapped};
}

// Places a block in device-local memory through a staging copy in the current frame. Beginning a
// slot does not empty the arena, so the span outlasts the frame. Stages and access name the later
// use that must wait for the copy.
BufferSpan VkRenderer::arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 stages,
                                   VkAccessFlags2 access) {
    StreamBuffer* target = nullptr;
    uint64_t offset = 0;
    for (StreamBuffer& b : frames_.arena) {
        const uint64_t o = round_up(b.used, 256);
        if (o + size <= b.size) {
            b.used = o + size;
            target = &b;
            offset = o;
            break;
        }
    }
    if (!target) {
        StreamBuffer b;
        if (!create_buffer(std::max(size, kArenaBlock),
                           VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                               VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, b))
            return {};
        b.used = size;
        frames_.arena.push_back(b);
        frames_.arena_bytes += b.size;
        target = &frames_.arena.back();
    }
    const VkBuffer buffer = target->buffer;
    const BufferSpan staging = stream_alloc(size, 16);
    if (!staging.buffer) return {};
    // Without data the caller writes the staging bytes itself before the frame is submitted.
    if (data) std::memcpy(staging.pointer, data, size);
    // Copies and this barrier are not allowed inside dynamic rendering, so an open scope is
    // closed; the next draw has to open it again.
    end_active_rendering();
    begin_frame_slot();
    const VkBufferCopy copy{staging.offset, offset, size};
    vkCmdCopyBuffer(cmd(), staging.buffer, buffer, 1, &copy);
    VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    barrier.dstStageMask = stages;
    barrier.dstAccessMask = access;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = offset;
    barrier.size = size;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.bufferMemoryBarrierCount = 1;
    dep.pBufferMemoryBarriers = &barrier;
    cmd_pipeline_barrier2(cmd(), &dep);
    // The staging pointer is returned only when the caller gave no data, and the span's offset
    // applies to the arena buffer, not to that pointer.
    return {buffer, offset, data ? nullptr : staging.pointer};
}

// The slot must already be recording: a set taken earlier would be lost when begin_frame_slot
// resets the pool. When the newest pool fails, a fresh one is added and tried once; later calls go
// straight to it. Null means that this failed too, and callers must test for it.
VkDescriptorSet VkRenderer::alloc_descriptor_set(VkDescriptorSetLayout layout) {
    FrameSlot& s = slot();
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &layout;
    ai.descriptorPool = s.extra_pools.empty() ? s.pool : s.extra_pools.back();
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(device, &ai, &set) == VK_SUCCESS) return set;
    const VkDescriptorPool grown = create_descriptor_pool();
    if (!grown) return VK_NULL_HANDLE;
    s.extra_pools.push_back(grown);
    ai.descriptorPool = grown;
    if (vkAllocateDescriptorSets(device, &ai, &set) != VK_SUCCESS) return VK_NULL_HANDLE;
    return set;
}

}  // namespace tnrx::gfx
