// Graphics and effect pipelines created on lavapipe with the validation layer, through
// dynamic rendering and through the emulated render passes (TNRX_VK_LEGACY): layouts by
// set layouts, keys of every kind of state, and two draws that show the pipelines work:
// a triangle whose big-endian guest vertices and colour went through the vertex stream
// conversion, and the full-screen effect triangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/present/presenter.h"
#include "gfx/renderer/effects/effect_shaders.h"
#include "gfx/renderer/pipelines/effect_pipelines.h"
#include "gfx/renderer/pipelines/graphics_pipeline.h"
#include "gfx/renderer/pipelines/pipeline_layouts.h"
#include "gfx/renderer/pipelines/pipeline_map.h"
#include "gfx/renderer/streams/vertex_streams.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"
#include "latte/compile/glsl_compile.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/renderer/streams_fixture.h"
#include "tests/gfx/vk_test_objects.h"

using namespace tnrx::gfx;

namespace {

// A translated-style vertex shader: uvec4 inputs holding float bits, the point-size push
// constant at offset 16; the colour comes per instance.
const char* kVertexShader = R"(#version 450
layout(location = 0) in uvec4 position;
layout(location = 5) in uvec4 colour;
layout(location = 0) out vec4 v_colour;
layout(push_constant) uniform Push { layout(offset = 16) float point_size; } push;
void main() {
    gl_Position = vec4(uintBitsToFloat(position.xy), 0.0, 1.0 + push.point_size * 0.0);
    v_colour = uintBitsToFloat(colour);
})";

// For keys without vertex attributes: a shader reading none.
const char* kBareVertexShader = R"(#version 450
layout(location = 0) out vec4 v_colour;
void main() {
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    v_colour = vec4(1.0);
})";

// The alpha-test push constants at offset 0.
const char* kPixelShader = R"(#version 450
layout(location = 0) in vec4 v_colour;
layout(location = 0) out vec4 o;
layout(push_constant) uniform Push { uint alpha_func; float alpha_ref; } push;
void main() {
    if (push.alpha_func == 0u) discard;
    o = v_colour;
})";

// Writes the interpolated uv straight into red and green, so a test can read the vertex stage's
// output back from pixels. The block of two vec4 takes 32 bytes, which the push range and the
// vkCmdPushConstants call of the effect test must match.
const char* kEffectShader = R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(push_constant) uniform Params { vec4 a, b; } p;
void main() { frag = vec4(uv, p.a.x, 1.0); })";

// Host-visible memory standing in for the frame slot's streaming buffer and the arena.
class MappedPlacement : public GpuPlacement {
public:
    // One host-coherent buffer stays mapped for the object's whole life, so bytes written through
    // the pointer need no flush. Both kinds of allocation below share it.
    MappedPlacement(const VulkanContext& ctx, uint64_t size) : device_(ctx.device), size_(size) {
        void* mapped = nullptr;
        create_bound_buffer(device_, ctx.physical_device, size,
                            VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                            buffer_, memory_, &mapped);
        mapped_ = static_cast<decltype(mapped_)>(mapped);
    }
    // Freeing the memory also ends its mapping. The GPU must be done with the buffer by then, so
    // an instance has to outlive the commands that read from it.
    ~MappedPlacement() override {
        vkDestroyBuffer(device_, buffer_, nullptr);
        vkFreeMemory(device_, memory_, nullptr);
    }
    // Bump allocation: the cursor is rounded up to the alignment, then moved past the new span.
    // With used_ at 24 and an alignment of 16, at becomes (24 + 15) / 16 * 16 = 32. The alignment
    // must not be zero; it applies to the offset in the buffer. Nothing is given back before
    // destruction.
    StreamSpan stream_alloc(uint64_t size, uint64_t alignment) override {
        const uint64_t at = (used_ + alignment - 1) / alignment * alignment;
        // Tested before used_ changes, so a request that doesn't fit returns an empty span and
        // leaves the cursor where it was; a smaller one can still succeed.
        if (at + size > size_) return {};
        used_ = at + size;
        return {buffer_, at, mapped_ + at};
    }
    // Draws on the same cursor as stream_alloc. With data the bytes are copied here and the
    // returned host pointer is null; without data the caller gets the pointer and fills the span
    // itself. The stage and access masks are ignored, because host writes made before a queue
    // submission are visible to the commands in it.
    StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2, VkAccessFlags2) override {
        StreamSpan s = stream_alloc(size, 16);
        if (s.host && data) std::memcpy(s.host, data, size);
        return {s.buffer, s.offset, data ? nullptr : s.host};
    }
    // Time stands still here: code that compares frame numbers sees one and the same frame for the
    // whole test.
    uint64_t frame_counter() const override { return 0; }

private:
    VkDevice device_;
    // used_ is the offset of the first free byte and only grows, up to size_ at most.
    uint64_t size_, used_ = 0;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    uint8_t* mapped_ = nullptr;
};

// The bool parameter picks the path: true for the emulated render passes, false for dynamic
// rendering. Each test gets a fresh fixture with its own presenter, pipeline cache, layouts and
// shader modules, so entry counts start from zero.
class PipelinesOnDevice : public ::testing::TestWithParam<bool> {
protected:
    // The variable has to be settled before the presenter opens, as the device is set up there;
    // the later check of vk_compat_dynamic_rendering confirms that the wanted path was really
    // taken.
    void SetUp() override {
        if (GetParam()) {
            env.set("TNRX_VK_LEGACY", "1");
        } else {
            // Removed explicitly, so that a value inherited from the calling shell can't turn the
            // dynamic rendering run into a second legacy run.
            env.unset("TNRX_VK_LEGACY");
        }
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
        // A copy of the presenter's context. The handles in it remain the presenter's, so what the
        // tests create from them has to be gone before the presenter closes.
        ctx = *presenter.vulkan_context();
        ASSERT_EQ(vk_compat_dynamic_rendering(), !GetParam());
        VkPipelineCacheCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        ASSERT_EQ(vkCreatePipelineCache(ctx.device, &ci, nullptr, &cache), VK_SUCCESS);
        ASSERT_TRUE(layouts.init(ctx.device));
        vs = module(kVertexShader, 0);
        vs_bare = module(kBareVertexShader, 0);
        ps = module(kPixelShader, 1);
        device = {ctx.device, ctx.physical_device, cache, 0};
    }
    // Waits for the device first, since objects still used by pending commands must not be
    // destroyed. The log is searched last, so that validation errors raised by the destruction
    // calls above count as well.
    void TearDown() override {
        vkDeviceWaitIdle(ctx.device);
        destroy_pipelines(ctx.device, pipelines);
        layouts.destroy();
        // The list may hold a null handle from a failed creation; Vulkan ignores null in destroy
        // calls.
        for (VkShaderModule m : modules) vkDestroyShaderModule(ctx.device, m, nullptr);
        if (cache) vkDestroyPipelineCache(ctx.device, cache, nullptr);
        vk_compat_clear();
        EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
    }
    // Stage 0 is the vertex stage and 1 the fragment stage. The checks are EXPECT because gtest's
    // ASSERT macros can't be used in a function that returns a value, so a failure is recorded and
    // the caller may receive a null handle.
    VkShaderModule module(const char* source, int stage) {
        std::string error;
        const std::vector<uint32_t> words =
            tnrx::latte::compile_glsl_to_spirv(source, stage, "test", true, &error);
        EXPECT_FALSE(words.empty()) << error;
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes, while the vector counts 32-bit words.
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule m = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(ctx.device, &info, nullptr, &m), VK_SUCCESS);
        // Recorded here so that TearDown destroys it; callers don't own the handle they get.
        modules.push_back(m);
        return m;
    }
    // The starting point that tests edit. Shader values 1 and 2 only tell keys apart; the real
    // modules are chosen in pipeline_for. Locations 0 and 5 have to agree with the inputs of
    // kVertexShader, the first advancing per vertex and the second per instance.
    static PipelineKey base_key() {
        PipelineKey k;
        k.vertex_shader = 1;
        k.pixel_shader = 2;
        k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        k.vertex_attribute_count = 1;
        k.vertex_locations[0] = 0;
        k.instance_attribute_count = 1;
        k.instance_locations[0] = 5;
        k.color_count = 1;
        k.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        k.write_mask[0] = 0xF;
        k.depth_compare = 7;
        return k;
    }
    // Looks the pipeline up by the serialised bytes of the key and builds it on a miss. Keys that
    // differ only in their shader numbers thus get separate entries, though built from the same
    // modules.
    VkPipeline pipeline_for(const PipelineKey& k) {
        std::string bytes;
        serialize_pipeline_key(bytes, k);
        // A shader that reads an input for which the pipeline describes no attribute is a
        // validation error, so a key without vertex attributes gets the shader that reads none.
        const VkShaderModule shaders[3] = {k.vertex_attribute_count ? vs : vs_bare, ps, VK_NULL_HANDLE};
        const VkPipelineLayout layout = layouts.get(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE);
        bool created = false;
        return find_or_create_pipeline(
            pipelines, bytes, [&] { return create_graphics_pipeline(device, k, layout, shaders); }, created);
    }

    // Clears a 64 x 64 RGBA8 target to dark blue, lets draw record into the pass, and
    // returns the target's bytes.
    std::vector<uint8_t> render(const std::function<void(VkCommandBuffer)>& draw) {
        TestImage target(ctx, VK_FORMAT_R8G8B8A8_UNORM, 64, 64,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                         VK_IMAGE_ASPECT_COLOR_BIT);
        MappedPlacement readback_memory(ctx, 64 * 64 * 4);
        TestBuffer readback_buffer(ctx, 64 * 64 * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        const VkBuffer readback = readback_buffer.buffer;
        // The ASSERT inside this lambda leaves only the lambda: on failure recording stops early,
        // the test is marked failed, and render still goes on to return bytes.
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            // Coming from the undefined layout drops the old contents, which is fine because the
            // pass clears the image.
            image_barrier(cmd, target.image, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            colour.imageView = target.view;
            colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            // Blue 0.25 becomes 0.25 * 255 = 63.75, stored as 64, so an untouched pixel reads 00
            // 00 40 FF.
            colour.clearValue.color = {{0.0f, 0.0f, 0.25f, 1.0f}};
            VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
            ri.renderArea = {{0, 0}, {64, 64}};
            ri.layerCount = 1;
            ri.colorAttachmentCount = 1;
            ri.pColorAttachments = &colour;
            const VkFormat formats[1] = {VK_FORMAT_R8G8B8A8_UNORM};
            // VkRenderingInfo carries image views but no formats, so the colour format is handed
            // over beside it. The undefined format stands for having no depth attachment.
            ASSERT_TRUE(cmd_begin_rendering(cmd, &ri, formats, VK_FORMAT_UNDEFINED));
            // The height is positive, so a clip-space y of -1 lands on row 0, the first row in the
            // readback.
            const VkViewport viewport{0, 0, 64, 64, 0, 1};
            const VkRect2D scissor{{0, 0}, {64, 64}};
            vkCmdSetViewport(cmd, 0, 1, &viewport);
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            draw(cmd);
            cmd_end_rendering(cmd);
            // The layout change comes after the pass has ended, since the image is still an
            // attachment until then, and before the copy that needs the transfer layout.
            image_barrier(cmd, target.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            // Row length and image height stay zero, which Vulkan takes as tightly packed: 64 * 4
            // = 256 bytes a row. The arithmetic in pixel depends on that.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {64, 64, 1};
            vkCmdCopyImageToBuffer(cmd, target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1,
                                   &region);
        });
        std::vector<uint8_t> pixels(64 * 64 * 4);
        // Valid only once the copy has run on the GPU, hence after run_commands and not inside the
        // recording.
        std::memcpy(pixels.data(), readback_buffer.mapped, pixels.size());
        return pixels;
    }
    // Expects the tightly packed 64-wide image that render returns, with x and y from 0 to 63.
    // Pixel (32, 32) starts at byte (32 * 64 + 32) * 4 = 8320.
    static std::vector<uint8_t> pixel(const std::vector<uint8_t>& rgba, int x, int y) {
        const uint8_t* p = rgba.data() + (y * 64 + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Members are built in this order and destroyed in reverse, so the capture is running before
    // the presenter exists and is still there while it closes.
    StdoutCapture capture;
    ScopedEnv env;  // put back after the presenter has closed
    Presenter presenter;
    VulkanContext ctx;
    VkPipelineCache cache = VK_NULL_HANDLE;
    PipelineLayouts layouts;
    PipelineMap pipelines;
    PipelineDevice device;
    // Holds every module made by module(); the three handles below merely refer to entries in it.
    std::vector<VkShaderModule> modules;
    VkShaderModule vs = VK_NULL_HANDLE, vs_bare = VK_NULL_HANDLE, ps = VK_NULL_HANDLE;
};

}  // namespace

// A null set layout and the empty set layout must count as the same thing. The second get
// therefore finds the first layout again, and the third, with no pixel set, adds the second entry.
TEST_P(PipelinesOnDevice, LayoutsAreSharedBySetLayouts) {
    VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                         VK_SHADER_STAGE_FRAGMENT_BIT};
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = 1;
    info.pBindings = &binding;
    VkDescriptorSetLayout pixel_set = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(ctx.device, &info, nullptr, &pixel_set), VK_SUCCESS);
    const VkPipelineLayout a = layouts.get(VK_NULL_HANDLE, pixel_set, VK_NULL_HANDLE);
    EXPECT_NE(a, VK_NULL_HANDLE);
    EXPECT_EQ(layouts.get(layouts.empty_set_layout(), pixel_set, VK_NULL_HANDLE), a);
    EXPECT_NE(layouts.get(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE), a);
    EXPECT_EQ(layouts.size(), 2u);
    // The cached layouts were built from pixel_set, so they go first. TearDown calls destroy
    // again, which means it has to tolerate a second call.
    layouts.destroy();
    vkDestroyDescriptorSetLayout(ctx.device, pixel_set, nullptr);
}

// Each case edits a fresh base key, so no state leaks from one to the next. The edits are lambdas
// without captures, which convert to plain function pointers; what depends on the device reaches
// them through the context argument.
TEST_P(PipelinesOnDevice, KeysOfEveryKindOfStateBuildPipelines) {
    struct Case {
        const char* what;
        void (*edit)(PipelineKey&, const VulkanContext&);
    };
    const Case cases[] = {
        {"plain triangle list", [](PipelineKey&, const VulkanContext&) {}},
        {"alpha blending with separate alpha",
         [](PipelineKey& k, const VulkanContext&) {
             k.blend_enable[0] = 1;
             // Fills the row of six codes for target 0. The test asks only that a pipeline is
             // created and draws nothing with it.
             const uint32_t codes[6] = {4, 5, 0, 1, 7, 4};
             std::copy(codes, codes + 6, k.blend_codes[0]);
             k.separate_alpha[0] = 1;
         }},
        {"strip with restart, culling, clockwise",
         [](PipelineKey& k, const VulkanContext&) {
             k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
             k.cull_back = k.front_face_clockwise = 1;
         }},
        {"fan",
         [](PipelineKey& k, const VulkanContext&) { k.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN; }},
        {"line strip",
         [](PipelineKey& k, const VulkanContext&) { k.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; }},
        {"an empty slot below a target",
         [](PipelineKey& k, const VulkanContext&) {
             k.color_count = 2;
             k.color_formats[1] = VK_FORMAT_R8G8B8A8_UNORM;
             // Format 0 is VK_FORMAT_UNDEFINED: slot 0 stays in the list without an image, so the
             // real target keeps index 1. Blending is switched on for both, which also covers
             // blend state on the empty slot.
             k.color_formats[0] = 0;
             k.blend_enable[0] = k.blend_enable[1] = 1;
             k.write_mask[1] = 0xF;
         }},
        {"depth test, write and bias",
         [](PipelineKey& k, const VulkanContext&) {
             k.depth_format = VK_FORMAT_D32_SFLOAT;
             k.depth_test = k.depth_write = k.depth_bias_enable = 1;
             k.depth_compare = 3;
         }},
        {"stencil on a combined format",
         [](PipelineKey& k, const VulkanContext&) {
             // Stencil state needs a format with a stencil part, which the plain D32 format of the
             // case above lacks.
             k.depth_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
             k.depth_test = k.stencil_test = 1;
             // The two faces get different values, so both sets of stencil state go into the
             // pipeline.
             const uint32_t front[4] = {7, 2, 0, 0}, back[4] = {3, 1, 1, 1};
             std::copy(front, front + 4, k.front_stencil);
             std::copy(back, back + 4, k.back_stencil);
         }},
        {"no attributes", [](PipelineKey& k, const VulkanContext&) { k.vertex_attribute_count = 0; }},
        {"negative one to one where the device has depth clip control",
         [](PipelineKey& k, const VulkanContext& c) {
             k.negative_one_to_one = c.depth_clip_control ? 1 : 0;
         }},
    };
    for (const Case& c : cases) {
        PipelineKey k = base_key();
        c.edit(k, ctx);
        EXPECT_NE(pipeline_for(k), VK_NULL_HANDLE) << c.what;
    }
    // Holds only if each case has serialised to bytes of its own; two equal keys would share one
    // entry and lower the count.
    EXPECT_EQ(pipelines.size(), std::size(cases));
    // The flag lives in the device description and not in the key. The creation callback reads
    // device when it runs, so the change affects only pipelines built from here on.
    device.debug_flags = kDebugNoBlending;
    PipelineKey k = base_key();
    k.blend_enable[0] = 1;
    // Without a new key the map could hand back a pipeline built before the flag was set, and
    // creation with the flag would not be exercised.
    k.vertex_shader = 77;  // a key of its own
    EXPECT_NE(pipeline_for(k), VK_NULL_HANDLE);
}

// A null result leaves an entry in the map, but a null entry doesn't count as found: the second
// lookup runs the callback again. Once pipeline_for has filled that same entry, the failing
// callback is no longer reached and attempts stays at 2.
TEST_P(PipelinesOnDevice, AFailedCreationLeavesAnEmptyEntryThatIsTriedAgain) {
    PipelineKey k = base_key();
    std::string bytes;
    serialize_pipeline_key(bytes, k);
    int attempts = 0;
    // Starts as true so that the first check proves the function writes false, and doesn't just
    // leave the variable alone.
    bool created = true;
    auto failing = [&] {
        ++attempts;
        return VkPipeline(VK_NULL_HANDLE);
    };
    EXPECT_EQ(find_or_create_pipeline(pipelines, bytes, failing, created), VK_NULL_HANDLE);
    EXPECT_FALSE(created);
    EXPECT_EQ(find_or_create_pipeline(pipelines, bytes, failing, created), VK_NULL_HANDLE);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(pipelines.size(), 1u);
    const VkPipeline p = pipeline_for(k);
    EXPECT_NE(p, VK_NULL_HANDLE);
    EXPECT_EQ(find_or_create_pipeline(pipelines, bytes, failing, created), p);
    EXPECT_FALSE(created) << "found, not built";
    EXPECT_EQ(attempts, 2);
}

// The path runs from bytes in guest memory through convert_vertex_streams into the mapped buffer,
// and from there through two vertex bindings into the shader, which turns the integers back into
// floats.
TEST_P(PipelinesOnDevice, ConvertedGuestVerticesDrawTheTriangle) {
    GuestSpace guest;
    // Positions as 32:32 big-endian floats, the colour as 8:8:8:8 unsigned normalised.
    auto be_float = [](float f) {
        // Most significant byte first: 0.5f has the bits 0x3F000000 and becomes 3F 00 00 00, while
        // -0.5f becomes BF 00 00 00.
        const uint32_t v = fbits(f);
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    std::vector<uint8_t> positions;
    // Three x, y pairs. On the 64-pixel target, -0.5 and 0.5 map to 16 and 48, so the triangle
    // covers the centre and stays clear of all four corners.
    for (float f : {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f}) {
        const std::vector<uint8_t> b = be_float(f);
        positions.insert(positions.end(), b.begin(), b.end());
    }
    guest.put(0x10000000, positions);
    guest.put(0x10001000, {0xFF, 0x80, 0x00, 0xFF});
    DrawState state;
    // Three vertices of two 4-byte floats each: 24 bytes in steps of 8. The colour buffer holds a
    // single 4-byte element.
    state.vertex_buffers[0] = {0x10000000, 24, 8};
    state.vertex_buffers[1] = {0x10001000, 4, 4};
    // The leading 0 here and 5 in the colour attribute match the input locations in kVertexShader
    // and in base_key.
    const FetchAttrib position{{0, 0, 0, 0x0D, 0, 0, 0x00010203, 2}};
    const FetchAttrib colour{{5, 1, 0, 0x0A, 1, 0, 0x00010203, 0}};
    MappedPlacement gpu(ctx, 1 << 16);
    VertexStreamCache streams;
    const uint32_t first = 0;
    VertexStreamContext sc{streams, gpu, guest.base(), &first, state};
    VertexStream vertices, instances;
    ASSERT_TRUE(convert_vertex_streams(sc, {&position}, 3, false, false, vertices));
    // The colour advances per instance and the draw has one instance, so one element is enough.
    ASSERT_TRUE(convert_vertex_streams(sc, {&colour}, 1, true, false, instances));

    const VkPipeline pipeline = pipeline_for(base_key());
    ASSERT_NE(pipeline, VK_NULL_HANDLE);
    // Asks for the same three null sets as pipeline_for and so gets the same shared layout; the
    // push constants must go through a layout compatible with the bound pipeline's.
    const VkPipelineLayout layout = layouts.get(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE);
    const std::vector<uint8_t> rgba = render([&](VkCommandBuffer cmd) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const struct {
            uint32_t func;
            float ref;
        } alpha{7, 0.0f};
        // Any finite value would do: the shader multiplies it by zero, so it reaches the vertex
        // stage without moving a vertex.
        const float point_size = 1.0f;
        // The pixel shader discards only when the function is 0, so 7 lets every fragment through.
        // These 8 bytes end before offset 16, where the vertex stage's constant begins, so the two
        // ranges don't overlap.
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, &alpha);
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
        // The order is the binding number: per-vertex data at 0, per-instance data at 1.
        const VkBuffer buffers[2] = {vertices.buffer, instances.buffer};
        const VkDeviceSize offsets[2] = {vertices.offset, instances.offset};
        vkCmdBindVertexBuffers(cmd, 0, 2, buffers, offsets);
        vkCmdDraw(cmd, 3, 1, 0, 0);
    });
    // All three vertices share the instance's colour, so interpolation changes nothing, and 0x80
    // survives the trip through 128 / 255 and back to 8 bits exactly.
    EXPECT_EQ(pixel(rgba, 32, 32), (std::vector<uint8_t>{0xFF, 0x80, 0x00, 0xFF}));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(pixel(rgba, x, y), (std::vector<uint8_t>{0x00, 0x00, 0x40, 0xFF})) << x << "," << y;
}

// Covers lookup by fragment module, format and blend mode, the warning for a failed creation, and
// the area reached by a draw without vertex buffers.
TEST_P(PipelinesOnDevice, EffectPipelinesCoverTheTargetAndFailuresWarnOnce) {
    VkDescriptorSetLayoutBinding bindings[3];
    // The fragment shader used here reads none of the three samplers, which is why the draw below
    // needs no descriptor set bound.
    for (uint32_t i = 0; i < 3; ++i)
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT};
    VkDescriptorSetLayoutCreateInfo sli{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    sli.bindingCount = 3;
    sli.pBindings = bindings;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(ctx.device, &sli, nullptr, &set_layout), VK_SUCCESS);
    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set_layout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &push;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(ctx.device, &pli, nullptr, &layout), VK_SUCCESS);

    std::vector<std::string> warnings;
    {
        // The inner block ends the life of effects before the layout it was given is destroyed
        // further down.
        EffectPipelines effects(ctx.device, cache, layout,
                                [&](const std::string& w) { warnings.push_back(w); });
        std::string error;
        const VkShaderModule post = effects.shader_module(built_effect_shaders(), "post.vert", error);
        ASSERT_NE(post, VK_NULL_HANDLE) << error;
        // Set before the first effect_pipeline call, which receives only a fragment module and so
        // needs the vertex stage from here.
        effects.set_post_vert(post);
        std::string message;
        const std::vector<uint32_t> words =
            tnrx::latte::compile_glsl_to_spirv(kEffectShader, 1, "uv.frag", true, &message);
        ASSERT_FALSE(words.empty()) << message;
        const VkShaderModule frag = effects.effect_module(words, "uv.frag", error);
        ASSERT_NE(frag, VK_NULL_HANDLE) << error;

        for (EffectBlend blend : {kEffectBlendNone, kEffectBlendMultiply, kEffectBlendConstant}) {
            const VkPipeline p = effects.effect_pipeline(frag, VK_FORMAT_R8G8B8A8_UNORM, blend);
            EXPECT_NE(p, VK_NULL_HANDLE) << blend;
            // Asking again with the same three values must return the same handle and not build a
            // second pipeline.
            EXPECT_EQ(effects.effect_pipeline(frag, VK_FORMAT_R8G8B8A8_UNORM, blend), p);
        }
        // A null fragment module makes creation fail. Both calls return null, yet only one warning
        // may appear; its 44 is the numeric value of VK_FORMAT_B8G8R8A8_UNORM.
        EXPECT_EQ(effects.effect_pipeline(VK_NULL_HANDLE, VK_FORMAT_B8G8R8A8_UNORM, kEffectBlendNone),
                  VK_NULL_HANDLE);
        EXPECT_EQ(effects.effect_pipeline(VK_NULL_HANDLE, VK_FORMAT_B8G8R8A8_UNORM, kEffectBlendNone),
                  VK_NULL_HANDLE);
        EXPECT_EQ(warnings, (std::vector<std::string>{"effect pipeline creation failed (format 44)"}));

        // The full-screen triangle: uv runs from 0 to 1 across the target.
        const VkPipeline plain = effects.effect_pipeline(frag, VK_FORMAT_R8G8B8A8_UNORM, kEffectBlendNone);
        const std::vector<uint8_t> rgba = render([&](VkCommandBuffer cmd) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, plain);
            const float params[8] = {0.0f};
            vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32, params);
            vkCmdDraw(cmd, 3, 1, 0, 0);
        });
        // uv is sampled at pixel centres, so the ends aren't exactly 0 and 255: the first pixel
        // gives 0.5 / 64 * 255, about 2, and the last 63.5 / 64 * 255, about 253. The limits of 2
        // and 252 allow for rounding.
        const std::vector<uint8_t> corner = pixel(rgba, 63, 63), origin = pixel(rgba, 0, 0);
        EXPECT_LE(origin[0], 2);
        EXPECT_LE(origin[1], 2);
        EXPECT_GE(corner[0], 252);
        EXPECT_GE(corner[1], 252);
        EXPECT_EQ(corner[3], 0xFF);
    }
    vkDestroyPipelineLayout(ctx.device, layout, nullptr);
    vkDestroyDescriptorSetLayout(ctx.device, set_layout, nullptr);
}

// Runs every test once per path, and the name generator puts the path into the test name, so a
// failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Rendering, PipelinesOnDevice, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RenderPasses" : "DynamicRendering"; });
