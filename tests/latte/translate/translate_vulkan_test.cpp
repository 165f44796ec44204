// Translated shaders run on the Vulkan device (software rasteriser in tests): one
// translated vertex shader and a table of translated pixel shaders draw into a small
// float target that is read back; every case knows its result bits. Any validation
// error fails the test.
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

// Vulkan records are written as {sType} with the rest zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cstring>
#include <string>
#include <vector>

#include "tests/latte/translate/translate_test_util.h"

namespace tnrx::latte {
namespace {

// ASSERT_EQ returns from the function it stands in, so this macro fits only functions that return
// void. Helpers that return a value use EXPECT_EQ instead. The failed call is printed as source
// text.
#define VK_OK(call) ASSERT_EQ((call), VK_SUCCESS) << #call

// Connects the C-style callback with the fixture of the running test. It points at that fixture's
// validation_errors_ from SetUp to the end of TearDown and is null otherwise.
std::vector<std::string>* g_validation_errors = nullptr;

// Collects messages of error severity. Warnings also arrive here, since the messenger asks for
// them, and are dropped. Returning VK_FALSE lets the Vulkan call that caused the message carry on.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void*) {
    if ((severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) && g_validation_errors)
        g_validation_errors->push_back(data->pMessage ? data->pMessage : "");
    return VK_FALSE;
}

// Gives the raw bits of a float, so results are compared exactly: 0.0 and -0.0 differ, and a NaN
// equals one with the same bits. memcpy avoids the undefined behaviour of a pointer cast.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Side of the square render target in texels, also used for the viewport, the scissor and the size
// of the readback buffer.
constexpr uint32_t kSize = 4;
// The target is cleared to this value in each component, so reading it back means that the pixel
// shader wrote nothing. 0.25 is exact in binary and survives the round trip unchanged.
constexpr float kClear = 0.25f;

// Owns one Vulkan instance and device for each test and offers draw(), which renders one
// translated pixel shader and returns a texel. Buffers, images, views and memory are recorded in
// vectors and live until TearDown; pipeline objects and shader modules are destroyed by draw
// itself. Handles start as null so that TearDown can tell how far a failed set-up came.
class TranslatedOnVulkan : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointer must be set before the messenger exists, or its first messages would be
        // lost.
        g_validation_errors = &validation_errors_;
        create_device();
    }
    // Destroys in reverse order of dependence: objects of the device, the device, the messenger,
    // then the instance. The messenger outlives the device so that errors raised while the device
    // is taken down are still collected.
    void TearDown() override {
        if (device_) {
            // Nothing may be destroyed while the queue still uses it.
            vkDeviceWaitIdle(device_);
            for (auto b : buffers_) vkDestroyBuffer(device_, b, nullptr);
            for (auto i : images_) vkDestroyImage(device_, i, nullptr);
            for (auto v : views_) vkDestroyImageView(device_, v, nullptr);
            // Memory is freed after the buffers and images bound to it are gone. Freeing also ends
            // the mapping of host-visible memory, so no unmap call is needed.
            for (auto m : memories_) vkFreeMemory(device_, m, nullptr);
            if (sampler_) vkDestroySampler(device_, sampler_, nullptr);
            // The descriptor set made in draw goes with its pool and needs no call of its own.
            if (pool_) vkDestroyDescriptorPool(device_, pool_, nullptr);
            if (commands_) vkDestroyCommandPool(device_, commands_, nullptr);
            vkDestroyDevice(device_, nullptr);
        }
        if (messenger_) {
            // The debug functions belong to an extension, so their addresses must be asked for at
            // run time while the instance is still alive.
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance_, messenger_, nullptr);
        }
        if (instance_) vkDestroyInstance(instance_, nullptr);
        // The errors are turned into test failures at the very end, so those caused by the
        // clean-up above count too.
        for (const std::string& e : validation_errors_) ADD_FAILURE() << "Validation Error: " << e;
        // The vector dies with the fixture, so the global pointer must not outlive this call.
        g_validation_errors = nullptr;
    }

    // Builds instance, messenger, device, queue and command pool in that order. It returns void so
    // that ASSERTs can leave early; a failure inside ends this function and the remaining handles
    // stay null.
    void create_device() {
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        // Version 1.3 is asked for because dynamic rendering is core from there on; draw uses it
        // in place of render pass objects.
        app.apiVersion = VK_API_VERSION_1_3;
        std::vector<const char*> extensions;
        uint32_t count = 0;
        // The usual pair of calls: the first gets the count, the second fills the array. The
        // messenger is set up only if the extension is found in this list.
        vkEnumerateInstanceExtensionProperties("VK_LAYER_KHRONOS_validation", &count, nullptr);
        std::vector<VkExtensionProperties> props(count);
        vkEnumerateInstanceExtensionProperties("VK_LAYER_KHRONOS_validation", &count, props.data());
        for (const auto& p : props)
            if (std::strcmp(p.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0)
                extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        ici.pApplicationInfo = &app;
        ici.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        ici.ppEnabledExtensionNames = extensions.data();
        VK_OK(vkCreateInstance(&ici, nullptr, &instance_));
        if (!extensions.empty()) {
            auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
            VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
            // Both severities are subscribed here; on_message decides which of them fail the test.
            mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT |
                                  VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
            mci.messageType =
                VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
            mci.pfnUserCallback = on_message;
            if (create) {
                VK_OK(create(instance_, &mci, nullptr, &messenger_));
            }
        }
        count = 0;
        vkEnumeratePhysicalDevices(instance_, &count, nullptr);
        // Stops before devices[0] is read from an empty list.
        ASSERT_GT(count, 0u) << "no Vulkan device";
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance_, &count, devices.data());
        // The first device reported is used without comparing it with others, so results come from
        // whichever device the loader lists first.
        physical_ = devices[0];
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, nullptr);
        std::vector<VkQueueFamilyProperties> families(count);
        vkGetPhysicalDeviceQueueFamilyProperties(physical_, &count, families.data());
        // Takes the first family that can do graphics. Such a family also accepts transfer
        // commands, so a single queue serves the texture upload, the draw and the readback.
        for (uint32_t i = 0; i < count; ++i)
            if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                family_ = i;
                break;
            }
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        qci.queueFamilyIndex = family_;
        qci.queueCount = 1;
        qci.pQueuePriorities = &priority;
        // dynamicRendering allows vkCmdBeginRendering, and shaderDemoteToHelperInvocation is
        // needed for the demote statement that translated pixel shaders contain. The structure
        // takes effect through the pNext chain of the device info.
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        f13.dynamicRendering = VK_TRUE;
        f13.shaderDemoteToHelperInvocation = VK_TRUE;
        VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        dci.pNext = &f13;
        dci.queueCreateInfoCount = 1;
        dci.pQueueCreateInfos = &qci;
        VK_OK(vkCreateDevice(physical_, &dci, nullptr, &device_));
        vkGetDeviceQueue(device_, family_, 0, &queue_);
        VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        cpi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        cpi.queueFamilyIndex = family_;
        VK_OK(vkCreateCommandPool(device_, &cpi, nullptr, &commands_));
    }

    // Returns the first memory type that the mask allows and that has all the wanted properties.
    // With a mask of 6, binary 110, types 1 and 2 are candidates and type 0 is passed over,
    // whatever its properties.
    uint32_t memory_type(uint32_t mask, VkMemoryPropertyFlags want) {
        VkPhysicalDeviceMemoryProperties mp;
        vkGetPhysicalDeviceMemoryProperties(physical_, &mp);
        for (uint32_t i = 0; i < mp.memoryTypeCount; ++i)
            if ((mask & (1u << i)) && (mp.memoryTypes[i].propertyFlags & want) == want) return i;
        return 0;
    }

    // Allocates memory that fits the requirements and records it for TearDown. In spite of the
    // name it binds nothing: the caller binds the result at offset 0, so each resource has an
    // allocation of its own.
    VkDeviceMemory bind(VkMemoryRequirements req, VkMemoryPropertyFlags want) {
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(req.memoryTypeBits, want);
        VkDeviceMemory m = VK_NULL_HANDLE;
        EXPECT_EQ(vkAllocateMemory(device_, &mai, nullptr, &m), VK_SUCCESS);
        memories_.push_back(m);
        return m;
    }

    // A host-visible buffer filled with data (or zeros), mapped at *mapped when given.
    VkBuffer buffer(VkBufferUsageFlags usage, const void* data, std::size_t size, void** mapped = nullptr) {
        VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bci.size = size;
        bci.usage = usage;
        VkBuffer b = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateBuffer(device_, &bci, nullptr, &b), VK_SUCCESS);
        buffers_.push_back(b);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device_, b, &req);
        // Coherent memory needs no explicit flush after the copy below and no invalidate before
        // the result is read.
        VkDeviceMemory m =
            bind(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkBindBufferMemory(device_, b, m, 0);
        void* p = nullptr;
        vkMapMemory(device_, m, 0, size, 0, &p);
        // With data given, size bytes are read from it, so it must be at least that long. The
        // mapping stays open afterwards, which keeps *mapped usable until TearDown.
        if (data) std::memcpy(p, data, size);
        else std::memset(p, 0, size);
        if (mapped) *mapped = p;
        return b;
    }

    // Makes a square image with one level and one layer, and a colour view of it in *view. Target
    // and texture share the 32-bit float format, so values are stored without rounding and can be
    // compared by their bits.
    VkImage image(uint32_t size, VkImageUsageFlags usage, VkImageView* view) {
        VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ici.imageType = VK_IMAGE_TYPE_2D;
        ici.format = VK_FORMAT_R32G32B32A32_SFLOAT;
        ici.extent = {size, size, 1};
        ici.mipLevels = 1;
        ici.arrayLayers = 1;
        ici.samples = VK_SAMPLE_COUNT_1_BIT;
        ici.tiling = VK_IMAGE_TILING_OPTIMAL;
        ici.usage = usage;
        VkImage img = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateImage(device_, &ici, nullptr, &img), VK_SUCCESS);
        images_.push_back(img);
        VkMemoryRequirements req;
        vkGetImageMemoryRequirements(device_, img, &req);
        vkBindImageMemory(device_, img, bind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0);
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = img;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = ici.format;
        vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        EXPECT_EQ(vkCreateImageView(device_, &vci, nullptr, view), VK_SUCCESS);
        views_.push_back(*view);
        return img;
    }

    // Records a layout change of the whole image together with the memory dependency it needs:
    // writes named by src finish and become visible to the accesses named by dst.
    static void barrier(VkCommandBuffer cb, VkImage img, VkImageLayout from, VkImageLayout to,
                        VkAccessFlags src, VkAccessFlags dst, VkPipelineStageFlags src_stage,
                        VkPipelineStageFlags dst_stage) {
        VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = src;
        b.dstAccessMask = dst;
        b.oldLayout = from;
        b.newLayout = to;
        // Everything runs on one queue, so ownership does not move between families.
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = img;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cb, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
    }

    // Translates and compiles one shader into a module that the caller has to destroy. The varying
    // map is empty, so the programs drawn here must not use varyings; they would fail with a
    // missing location.
    VkShaderModule module(const GfdShader& shader) {
        const TranslatedShader t = test::translate(shader, {});
        EXPECT_TRUE(t.errors.empty()) << (t.errors.empty() ? "" : t.errors[0]);
        std::string error;
        const auto spirv =
            compile_glsl_to_spirv(t.glsl, static_cast<int>(shader.stage), "case", true, &error);
        EXPECT_FALSE(spirv.empty()) << error << "\n" << t.glsl;
        // A failed compile gives a null module, which draw checks before it builds a pipeline.
        if (spirv.empty()) return VK_NULL_HANDLE;
        VkShaderModuleCreateInfo sci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // codeSize is in bytes although pCode points at 32-bit words.
        sci.codeSize = spirv.size() * 4;
        sci.pCode = spirv.data();
        VkShaderModule m = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(device_, &sci, nullptr, &m), VK_SUCCESS);
        return m;
    }

    // Draws a full-target triangle with the translated pair; returns the centre texel.
    std::array<uint32_t, 4> draw(const std::string& pixel_source, bool with_texture) {
        // The zeros are what a caller sees when draw leaves early; the failure itself has already
        // been recorded by module or shaders_of.
        std::array<uint32_t, 4> out{};
        // The attribute arrives in R1 and goes out unchanged as the position, so the vertices
        // below are given directly in clip space.
        const auto vs = test::shaders_of(
            ".vertex\n.vertex_attribs 0\nCALL_FS\nEXPORT_DONE R1.xyzw type=pos array_base=60 eop\n");
        const auto ps = test::shaders_of(pixel_source);
        if (vs.size() != 1 || ps.size() != 1) return out;
        VkShaderModule vm = module(vs[0]), pm = module(ps[0]);
        if (!vm || !pm) return out;

        // The target is drawn to and later copied from, hence the two usage bits.
        VkImageView target_view = VK_NULL_HANDLE;
        VkImage target =
            image(kSize, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, &target_view);
        void* readback_ptr = nullptr;
        VkBuffer readback =
            buffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, kSize * kSize * 16, &readback_ptr);
        // One triangle that covers the whole target: its long side runs from (3, -1) to (-1, 3)
        // and passes through the corner (1, 1), so no edge crosses the visible square.
        const float verts[3][4] = {{-1, -1, 0, 1}, {3, -1, 0, 1}, {-1, 3, 0, 1}};
        VkBuffer vbuf = buffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, verts, sizeof verts);

        // Set 0 (vertex) is empty; set 1 (pixel) holds the sampler at binding 32 when used.
        VkDescriptorSetLayoutBinding binding{32, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        // The first layout is created while the binding count is still zero, which gives the empty
        // set 0. The same structure is then changed for set 1.
        VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        VkDescriptorSetLayout layouts[2] = {};
        vkCreateDescriptorSetLayout(device_, &lci, nullptr, &layouts[0]);
        lci.bindingCount = with_texture ? 1 : 0;
        lci.pBindings = &binding;
        vkCreateDescriptorSetLayout(device_, &lci, nullptr, &layouts[1]);
        // The ranges must match the offsets in the generated GLSL: 8 bytes from 0 for the pixel
        // stage, and the 4-byte point size at 16 for the vertex stage.
        VkPushConstantRange ranges[2] = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8},
                                         {VK_SHADER_STAGE_VERTEX_BIT, 16, 4}};
        VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        plci.setLayoutCount = 2;
        plci.pSetLayouts = layouts;
        plci.pushConstantRangeCount = 2;
        plci.pPushConstantRanges = ranges;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        vkCreatePipelineLayout(device_, &plci, nullptr, &layout);

        VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                                     {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vm;
        stages[0].pName = "main";
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = pm;
        stages[1].pName = "main";
        VkVertexInputBindingDescription vb{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
        // Translated shaders declare attributes as uvec4, so the format must be an unsigned
        // integer one. The bits of the floats in verts pass through untouched and are read as
        // floats again at the position export.
        VkVertexInputAttributeDescription va{0, 0, VK_FORMAT_R32G32B32A32_UINT, 0};
        VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &vb;
        vi.vertexAttributeDescriptionCount = 1;
        vi.pVertexAttributeDescriptions = &va;
        VkPipelineInputAssemblyStateCreateInfo ia{
            VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkViewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
        VkRect2D scissor{{0, 0}, {kSize, kSize}};
        VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        vp.viewportCount = 1;
        vp.pViewports = &viewport;
        vp.scissorCount = 1;
        vp.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        rs.polygonMode = VK_POLYGON_MODE_FILL;
        // Without culling the winding order of the triangle does not matter.
        rs.cullMode = VK_CULL_MODE_NONE;
        rs.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        // Zeroed blend state turns blending off, so the shader's output reaches the target as
        // written, in all four channels.
        VkPipelineColorBlendAttachmentState blend{};
        blend.colorWriteMask = 0xF;
        VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cb.attachmentCount = 1;
        cb.pAttachments = &blend;
        const VkFormat format = VK_FORMAT_R32G32B32A32_SFLOAT;
        // With dynamic rendering the pipeline learns the target format here. It has to agree with
        // the format image() uses for the attachment.
        VkPipelineRenderingCreateInfo pri{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        pri.colorAttachmentCount = 1;
        pri.pColorAttachmentFormats = &format;
        VkGraphicsPipelineCreateInfo gpi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gpi.pNext = &pri;
        gpi.stageCount = 2;
        gpi.pStages = stages;
        gpi.pVertexInputState = &vi;
        gpi.pInputAssemblyState = &ia;
        gpi.pViewportState = &vp;
        gpi.pRasterizationState = &rs;
        gpi.pMultisampleState = &ms;
        gpi.pColorBlendState = &cb;
        gpi.layout = layout;
        VkPipeline pipeline = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateGraphicsPipelines(device_, VK_NULL_HANDLE, 1, &gpi, nullptr, &pipeline),
                  VK_SUCCESS);

        VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cai.commandPool = commands_;
        cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        cai.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        vkAllocateCommandBuffers(device_, &cai, &cmd);
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        // The command buffer is recorded, submitted once and freed at the end of draw.
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cmd, &begin);

        VkDescriptorSet set = VK_NULL_HANDLE;
        if (with_texture) {
            // A 2x2 texture whose texel (x, y) holds 1 + 4 (x + 2y) .. 4 + 4 (x + 2y).
            float texels[4][4];
            // Texel number t starts at 1 + 4t, so texel 1 holds 5, 6, 7, 8. All sixteen numbers
            // differ, so a wrong texel or swapped components would show.
            for (int t = 0; t < 4; ++t)
                for (int c = 0; c < 4; ++c) texels[t][c] = float(1 + 4 * t + c);
            // The copy runs only after submission, so the staging buffer has to outlive this
            // block; it stays in buffers_ until TearDown.
            VkBuffer staging = buffer(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, texels, sizeof texels);
            VkImageView tex_view = VK_NULL_HANDLE;
            VkImage tex = image(2, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, &tex_view);
            // The old layout is UNDEFINED because the image has no contents worth keeping; the
            // copy overwrites all of it.
            barrier(cmd, tex, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {2, 2, 1};
            vkCmdCopyBufferToImage(cmd, staging, tex, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            // Makes the fragment shader wait for the upload and see its data. Without it the
            // sample could read the texture before the copy has finished.
            barrier(cmd, tex, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
            VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
            // Nearest filtering returns one stored texel exactly, so the result can be compared by
            // its bits.
            sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
            sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
            // sampler_ and pool_ each keep one handle for TearDown, so this branch is meant to run
            // once in a fixture.
            vkCreateSampler(device_, &sci, nullptr, &sampler_);
            VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
            VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            dpi.maxSets = 1;
            dpi.poolSizeCount = 1;
            dpi.pPoolSizes = &size;
            vkCreateDescriptorPool(device_, &dpi, nullptr, &pool_);
            VkDescriptorSetAllocateInfo dsa{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
            dsa.descriptorPool = pool_;
            dsa.descriptorSetCount = 1;
            dsa.pSetLayouts = &layouts[1];
            vkAllocateDescriptorSets(device_, &dsa, &set);
            VkDescriptorImageInfo dii{sampler_, tex_view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            w.dstSet = set;
            // Binding 32 is where the translator puts sampler slot 0 of a pixel shader, in set 1.
            // The layout, this write and the GLSL must agree.
            w.dstBinding = 32;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w.pImageInfo = &dii;
            // The set must be filled before it is bound and used by the recorded draw.
            vkUpdateDescriptorSets(device_, 1, &w, 0, nullptr);
        }

        barrier(cmd, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        VkRenderingAttachmentInfo att{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        att.imageView = target_view;
        att.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Clearing at the start gives discarded pixels a known colour, which the KILL case relies
        // on.
        att.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        att.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        att.clearValue.color = {{kClear, kClear, kClear, kClear}};
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = scissor;
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &att;
        vkCmdBeginRendering(cmd, &ri);
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        // Binds to set index 1, the pixel stage's set. Without a texture that set has no bindings,
        // so there is nothing to bind.
        if (set)
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &set, 0, nullptr);
        // An alpha test that lets each pixel through, so a pixel that still shows the clear colour
        // was discarded by the program's own KILL.
        const uint32_t alpha[2] = {7, 0};  // ALWAYS
        const float point_size = 1.0f;
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, alpha);
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &vbuf, &offset);
        vkCmdDraw(cmd, 3, 1, 0, 0);
        vkCmdEndRendering(cmd);
        // Recorded after rendering has ended; the copy waits for the colour writes and needs the
        // image in a transfer layout.
        barrier(cmd, target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy copy{};
        // The row length of the copy stays zero, which means tightly packed rows. The index
        // calculation below depends on that.
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1, &copy);
        // Makes the copied data available to the CPU. Coherent memory alone does not replace this
        // dependency between the transfer and the host read.
        VkBufferMemoryBarrier host{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        host.srcQueueFamilyIndex = host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        host.buffer = readback;
        host.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr,
                             1, &host, 0, nullptr);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        EXPECT_EQ(vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        // The result may be read, and the objects below destroyed, only once the queue has
        // finished.
        vkQueueWaitIdle(queue_);
        // Index in 32-bit words of texel (2, 2): (2 * 4 + 2) * 4 = 40. The 16 bytes from there are
        // its four components.
        const std::size_t centre = (kSize / 2 * kSize + kSize / 2) * 4;
        std::memcpy(out.data(), static_cast<const uint32_t*>(readback_ptr) + centre, 16);

        // Frees what belongs to this draw alone. The images and buffers stay recorded and are
        // released in TearDown.
        vkFreeCommandBuffers(device_, commands_, 1, &cmd);
        vkDestroyPipeline(device_, pipeline, nullptr);
        vkDestroyPipelineLayout(device_, layout, nullptr);
        vkDestroyDescriptorSetLayout(device_, layouts[0], nullptr);
        vkDestroyDescriptorSetLayout(device_, layouts[1], nullptr);
        vkDestroyShaderModule(device_, vm, nullptr);
        vkDestroyShaderModule(device_, pm, nullptr);
        return out;
    }

    // Filled by on_message through the global pointer and turned into failures at the end of
    // TearDown.
    std::vector<std::string> validation_errors_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    // Index of the queue family, needed for the device, its queue and the command pool, which must
    // all name the same one.
    uint32_t family_ = 0;
    VkCommandPool commands_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    std::vector<VkBuffer> buffers_;
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
    std::vector<VkDeviceMemory> memories_;
};

// One row of the table of ALU checks: the name appears in failure messages, and the expected
// floats are compared by their bits with the centre texel.
struct SemanticsCase {
    const char* name;
    const char* program;  // a pixel shader; R1 is exported as colour 0
    std::array<float, 4> expected;
};

// In the shift case -16 is 0xFFFFFFF0 and the count 34 & 31 = 2, so LSHR gives 0x3FFFFFFC, ASHR -4
// and LSHL -64. In the loop case R1.x becomes 1, 2, 3; at 3 the test 3.0 > 3.0 fails and the loop
// ends before R1.y is raised a third time, which leaves 3 and 2. In the DOT4 the products of zero
// and infinity count as 0, so the sum is 0 + 2 + 1 + 0 = 3.
const SemanticsCase kCases[] = {
    {"zero times infinity is zero in MUL, MULADD and DOT4",
     ".pixel\nALU\n"
     "    x: MUL R1.x, L.x, ZERO | y: MULADD R1.y, ZERO, L.x, ONE | z: MUL_IEEE R1.z, L.y, L.y | LIT "
     "0x7F800000 3.0\n"
     "    x: DOT4 R2.x, L.x, ZERO | y: DOT4 R2.y, ONE, L.y | z: DOT4 R2.z, ONE, ONE | w: DOT4 R2.w, ZERO, "
     "L.x |"
     " LIT 0x7F800000 2.0\n"
     "    w: MOV R1.w, PV.x\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {0.0f, 1.0f, 9.0f, 3.0f}},
    {"SETE_DX10 gives -1, SETE 1.0, PRED_SETE 0.0 when equal",
     ".pixel\nALU\n"
     "    x: SETE_DX10 R2.x, ONE, ONE | y: SETE R1.y, ONE, ONE | z: PRED_SETE R1.z, ONE, ONE | w: SETGT_DX10 "
     "R2.w, HALF, ONE\n"
     "    t: INT_TO_FLT R1.x, R2.x\n"
     "    t: INT_TO_FLT R1.w, R2.w\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {-1.0f, 1.0f, 0.0f, 0.0f}},
    {"LSHR shifts in zeros, ASHR the sign, both by the count's low five bits",
     ".pixel\nALU\n"
     "    x: LSHR_INT R2.x, L.x, L.y | y: ASHR_INT R2.y, L.x, L.y | z: LSHL_INT R2.z, L.x, L.y | LIT -16 34\n"
     "    t: UINT_TO_FLT R1.x, R2.x\n"
     "    t: INT_TO_FLT R1.y, R2.y\n"
     "    t: INT_TO_FLT R1.z, R2.z\n"
     "    w: MOV R1.w, ZERO\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {static_cast<float>(0xFFFFFFF0u >> 2), -4.0f, -64.0f, 0.0f}},
    {"integer and float conversions at their limits",
     ".pixel\nALU\n"
     "    t: FLT_TO_INT R2.x, L.x | LIT -2147483648.0\n"
     "    t: FLT_TO_INT R2.y, L.x | LIT 2147483520.0\n"
     "    t: FLT_TO_UINT R2.z, L.x | LIT 4294967040.0\n"
     "    t: FLT_TO_INT R2.w, L.x | LIT -2.75\n"
     "    t: INT_TO_FLT R1.x, R2.x\n"
     "    t: INT_TO_FLT R1.y, R2.y\n"
     "    t: UINT_TO_FLT R1.z, R2.z\n"
     "    t: INT_TO_FLT R3.w, R2.w\n"
     "    t: UINT_TO_FLT R4.w, L.x | LIT 0xFFFFFFFF\n"
     "    w: ADD R1.w, R3.w, R4.w\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {-2147483648.0f, 2147483520.0f, 4294967040.0f, 4294967296.0f - 2.0f}},
    {"a loop runs until ALU_BREAK finds its mask false",
     ".pixel\nALU\n"
     "    x: MOV R1.x, ZERO | y: MOV R1.y, ZERO\n"
     "LOOP_START_DX10\nALU\n"
     "    x: ADD R1.x, R1.x, ONE\n"
     "ALU_BREAK\n"
     "    x: PRED_SETGT R4.x, L.x, R1.x update_exec_mask | LIT 3.0\n"
     "ALU\n"
     "    y: ADD R1.y, R1.y, ONE\n"
     "LOOP_END\n"
     "ALU\n    z: MOV R1.z, L.x | w: MOV R1.w, ONE | LIT 7.0\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {3.0f, 2.0f, 7.0f, 1.0f}},
    {"a predicate that holds lets the KILL under it discard the pixel",
     ".pixel\nALU\n    x: MOV R1.x, ONE | y: MOV R1.y, ONE | z: MOV R1.z, ONE | w: MOV R1.w, ONE\n"
     "ALU_PUSH_BEFORE\n    x: PRED_SETGT R2.x, ONE, HALF update_exec_mask\n"
     "ALU_POP_AFTER\n    y: KILLE R2.y, ONE, ONE\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {kClear, kClear, kClear, kClear}},
    {"a predicate that fails keeps the KILL under it from running",
     ".pixel\nALU\n    x: MOV R1.x, ONE | y: MOV R1.y, ONE | z: MOV R1.z, ONE | w: MOV R1.w, ONE\n"
     "ALU_PUSH_BEFORE\n    x: PRED_SETGT R2.x, HALF, ONE update_exec_mask\n"
     "ALU_POP_AFTER\n    y: KILLE R2.y, ONE, ONE\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {1.0f, 1.0f, 1.0f, 1.0f}},
    {"else and literal selects: CNDE passes raw bits",
     ".pixel\nALU_PUSH_BEFORE\n    x: PRED_SETE R2.x, ONE, ZERO update_exec_mask\n"
     "ALU_ELSE_AFTER\n    x: MOV R1.x, L.x | LIT 11.0\n"
     "ALU_POP_AFTER\n    y: MOV R1.y, L.x | LIT 5.0\n"
     "ALU\n    z: CNDE R1.z, ZERO, L.x, L.y | w: CNDGT_INT R1.w, MINUS_ONE_INT, L.x, L.y | LIT 0x40400000 "
     "0x40800000\n"
     "EXPORT_DONE R1.xyzw type=pixel eop\n",
     {0.0f, 5.0f, 3.0f, 4.0f}},
};

TEST_F(TranslatedOnVulkan, AluCasesGiveTheirKnownResults) {
    // All cases share one device, and each draw makes its own pipeline and target. What draw
    // records in the vectors piles up until TearDown, which is fine for a small table.
    for (const SemanticsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto got = draw(c.program, false);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], bits(c.expected[i])) << "component " << i << ": got " << [&] {
                // Runs only when the comparison fails, to show the returned bits as a readable
                // float beside the expected one.
                float f;
                std::memcpy(&f, &got[i], 4);
                return f;
            }() << ", expected " << c.expected[i];
    }
}

TEST_F(TranslatedOnVulkan, SampleOfATwoByTwoTextureReturnsItsTexel) {
    // The coordinate (0.75, 0.25) scales to (1.5, 0.5) on a 2x2 texture, the centre of texel (1,
    // 0). That is texel number 1 + 2 * 0 = 1 of the upload.
    const auto got = draw(
        ".pixel\n.sampler tex 1 0\nALU\n    x: MOV R0.x, L.x | y: MOV R0.y, L.y | LIT 0.75 0.25\n"
        "TEX\n    SAMPLE R1.xyzw, R0.xy00, t0, s0\n"
        "EXPORT_DONE R1.xyzw type=pixel eop\n",
        true);
    // Texel (1, 0): 5, 6, 7, 8.
    EXPECT_EQ(got, (std::array<uint32_t, 4>{bits(5), bits(6), bits(7), bits(8)}));
}

}  // namespace
}  // namespace tnrx::latte
