// Device choice over several GPUs, and the extension plan of 1.1, 1.2 and 1.3 devices.
#include "gfx/present/device_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tnrx::gfx;

namespace {

// Table-driven checks of the device choice and the device plan, run on hand-built DeviceDesc
// values, so the cases need no real GPU. choose_device takes a list of them and yields an optional
// pair of device index and queue family index. plan_device takes one description with the
// windowed, legacy and no-depth-range switches and yields either an error or the extensions and
// features to turn on, which device_path_line then turns into the printed line. Rows carry a text
// that is added to a failing check, so a failure names its case.
constexpr auto kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;

// The families come before the API version and extensions here but last in DeviceDesc, so that the
// choice cases can leave out the two defaulted arguments. The plan tests pass both, because there
// the version and the extensions decide the result.
DeviceDesc gpu(const char* name, VkPhysicalDeviceType type, std::vector<QueueFamilyDesc> families,
               uint32_t api = VK_API_VERSION_1_3, std::vector<std::string> extensions = {}) {
    return DeviceDesc{name, type, api, std::move(extensions), std::move(families)};
}

// The first flag stands for graphics and the second for presenting. A windowed choice needs both
// in one family, while a headless one accepts kGraphicsOnly.
const QueueFamilyDesc kPresents{true, true};
const QueueFamilyDesc kGraphicsOnly{true, false};
const QueueFamilyDesc kComputeOnly{false, false};

}  // namespace

// A device counts only if one of its families is usable, and this is settled before its type
// matters. In "discrete that cannot present" the discrete GPU at index 0 has no presenting family,
// so the integrated one at index 1 wins, with family 1 because its family 0 is compute only. Among
// non-discrete devices list order decides: a CPU device listed first beats an integrated GPU.
TEST(DeviceChoice, DiscreteFirstThenFirstUsableAndTiesKeepTheEarlier) {
    struct Case {
        const char* what;
        std::vector<DeviceDesc> devices;
        bool windowed;
        int device;  // -1: none
        // Index into the chosen device's own family list; not read when device is -1.
        uint32_t family;
    };
    const std::vector<Case> cases = {
        {"integrated before discrete",
         {gpu("igpu", kIntegrated, {kPresents}), gpu("dgpu", kDiscrete, {kPresents})},
         true,
         1,
         0},
        {"two discrete", {gpu("a", kDiscrete, {kPresents}), gpu("b", kDiscrete, {kPresents})}, true, 0, 0},
        {"discrete that cannot present",
         {gpu("dgpu", kDiscrete, {kGraphicsOnly}), gpu("igpu", kIntegrated, {kComputeOnly, kPresents})},
         true,
         1,
         1},
        {"headless takes graphics without present",
         {gpu("dgpu", kDiscrete, {kComputeOnly, kGraphicsOnly}), gpu("cpu", kCpu, {kPresents})},
         false,
         0,
         1},
        {"two non-discrete",
         {gpu("cpu", kCpu, {kPresents}), gpu("igpu", kIntegrated, {kPresents})},
         true,
         0,
         0},
        {"first usable family", {gpu("x", kCpu, {kGraphicsOnly, kPresents, kPresents})}, true, 0, 1},
        {"nothing usable",
         {gpu("x", kDiscrete, {kComputeOnly}), gpu("y", kCpu, {kGraphicsOnly})},
         true,
         -1,
         0},
        {"no devices", {}, false, -1, 0},
    };
    for (const Case& c : cases) {
        const auto choice = choose_device(c.devices, c.windowed);
        if (c.device < 0) {
            EXPECT_FALSE(choice) << c.what;
            // An empty choice must not be dereferenced by the checks below.
            continue;
        }
        // Fatal, since the next two lines read through the optional.
        ASSERT_TRUE(choice) << c.what;
        EXPECT_EQ(choice->device, static_cast<size_t>(c.device)) << c.what;
        EXPECT_EQ(choice->queue_family, c.family) << c.what;
    }
}

TEST(DevicePlan, PathsExtensionsAndTheDeviceLine) {
    // VK_KHR_swapchain is absent here and from the rows' own lists, yet successful windowed rows
    // expect it first: the plan adds it for a window without finding it among the offered
    // extensions.
    const std::vector<std::string> all = {
        "VK_KHR_synchronization2",     "VK_EXT_depth_range_unrestricted",
        "VK_KHR_dynamic_rendering",    "VK_EXT_shader_demote_to_helper_invocation",
        "VK_EXT_depth_clip_control",   "VK_KHR_create_renderpass2",
        "VK_KHR_depth_stencil_resolve"};
    struct Case {
        const char* what;
        uint32_t api;
        std::vector<std::string> extensions;
        bool windowed, legacy, no_depth_range;
        std::string error;
        // Compared as a whole vector, so order counts as well as content. The expected order is
        // the plan's own and not the order in which the device offers the extensions.
        std::vector<std::string> enabled;
        std::string line;
        // Rows with an error leave the loop early, so their enabled, line and demote values are
        // never compared.
        DemoteSource demote;
    };
    // Dynamic rendering is core in 1.3, so the plain 1.3 rows enable no extension for it and print
    // no line. A 1.2 device needs VK_KHR_dynamic_rendering itself; a 1.1 device also needs the
    // create_renderpass2 and depth_stencil_resolve extensions. When create_renderpass2 is missing,
    // the plan falls back to render passes and leaves out the whole group, even the members that
    // are offered. Under legacy, demotion comes from the extension if offered, otherwise from the
    // single 1.3 feature.
    const std::vector<Case> cases = {
        {"1.3 device",
         VK_API_VERSION_1_3,
         all,
         true,
         false,
         false,
         "",
         {"VK_KHR_swapchain", "VK_EXT_depth_clip_control", "VK_EXT_depth_range_unrestricted"},
         "",
         DemoteSource::vulkan13_full},
        {"1.3 headless without extras",
         VK_API_VERSION_1_3,
         {},
         false,
         false,
         false,
         "",
         {},
         "",
         DemoteSource::vulkan13_full},
        {"1.3 under legacy with the demote extension",
         VK_API_VERSION_1_3,
         all,
         true,
         true,
         false,
         "",
         {"VK_KHR_swapchain", "VK_EXT_shader_demote_to_helper_invocation", "VK_EXT_depth_clip_control",
          "VK_EXT_depth_range_unrestricted"},
         "Vulkan 1.3 device (TNRX_VK_LEGACY): render passes, classic barriers",
         DemoteSource::extension},
        {"1.3 under legacy without the demote extension",
         VK_API_VERSION_1_3,
         {"VK_KHR_dynamic_rendering"},
         true,
         true,
         false,
         "",
         {"VK_KHR_swapchain"},
         "Vulkan 1.3 device (TNRX_VK_LEGACY): render passes, classic barriers",
         DemoteSource::vulkan13_feature},
        {"1.2 with dynamic rendering and synchronization2",
         VK_API_VERSION_1_2,
         {"VK_KHR_synchronization2", "VK_KHR_dynamic_rendering", "VK_EXT_shader_demote_to_helper_invocation"},
         true,
         false,
         false,
         "",
         {"VK_KHR_swapchain", "VK_EXT_shader_demote_to_helper_invocation", "VK_KHR_dynamic_rendering",
          "VK_KHR_synchronization2"},
         "Vulkan 1.2 device: dynamic rendering, synchronization2",
         DemoteSource::extension},
        {"1.2 without demotion",
         VK_API_VERSION_1_2,
         {"VK_KHR_dynamic_rendering"},
         true,
         false,
         false,
         "device lacks VK_EXT_shader_demote_to_helper_invocation",
         {},
         "",
         DemoteSource::extension},
        {"1.1 with dynamic rendering but no create_renderpass2",
         VK_API_VERSION_1_1,
         {"VK_KHR_dynamic_rendering", "VK_KHR_depth_stencil_resolve",
          "VK_EXT_shader_demote_to_helper_invocation"},
         false,
         false,
         false,
         "",
         {"VK_EXT_shader_demote_to_helper_invocation"},
         "Vulkan 1.1 device: render passes, classic barriers",
         DemoteSource::extension},
        {"1.1 with every prerequisite",
         VK_API_VERSION_1_1,
         all,
         false,
         false,
         false,
         "",
         {"VK_EXT_shader_demote_to_helper_invocation", "VK_KHR_depth_stencil_resolve",
          "VK_KHR_create_renderpass2", "VK_KHR_dynamic_rendering", "VK_KHR_synchronization2",
          "VK_EXT_depth_clip_control", "VK_EXT_depth_range_unrestricted"},
         "Vulkan 1.1 device: dynamic rendering, synchronization2",
         DemoteSource::extension},
        {"TNRX_NO_DEPTH_RANGE=1",
         VK_API_VERSION_1_3,
         all,
         true,
         false,
         true,
         "",
         {"VK_KHR_swapchain", "VK_EXT_depth_clip_control"},
         "",
         DemoteSource::vulkan13_full},
        {"1.0 device",
         VK_API_VERSION_1_0,
         all,
         true,
         false,
         false,
         "device supports only Vulkan 1.0 (Vanteo needs 1.1 or newer)",
         {},
         "",
         DemoteSource::vulkan13_full},
    };
    for (const Case& c : cases) {
        const DeviceDesc d = gpu("gpu", kDiscrete, {kPresents}, c.api, c.extensions);
        const DevicePlan plan = plan_device(d, c.windowed, c.legacy, c.no_depth_range);
        EXPECT_EQ(plan.error, c.error) << c.what;
        if (!c.error.empty()) continue;
        EXPECT_EQ(plan.extensions, c.enabled) << c.what;
        EXPECT_EQ(device_path_line(plan, c.api), c.line) << c.what;
        EXPECT_EQ(plan.demote, c.demote) << c.what;
        // Worked out from the row instead of stored in it. The TNRX_NO_DEPTH_RANGE=1 row offers
        // the extension but expects false because of the switch; "1.1 with every prerequisite"
        // expects true.
        EXPECT_EQ(plan.depth_range_unrestricted,
                  !c.no_depth_range && c.api >= VK_API_VERSION_1_1 &&
                      std::find(c.extensions.begin(), c.extensions.end(),
                                "VK_EXT_depth_range_unrestricted") != c.extensions.end())
            << c.what;
    }
}

TEST(DevicePlan, MirrorOnceSamplersFromTheFeatureOrTheExtension) {
    const std::string ext = "VK_KHR_sampler_mirror_clamp_to_edge";
    const struct {
        const char* what;
        uint32_t api;
        bool feature;
        std::vector<std::string> extensions;
        // The first two say how the mode is turned on, the third whether samplers may use it. With
        // neither source the plan still succeeds and only reports the mode as not allowed.
        bool request_feature, enable_extension, allowed;
    } cases[] = {
        {"1.3 with the feature", VK_API_VERSION_1_3, true, {ext}, true, false, true},
        {"1.2 with the extension only",
         VK_API_VERSION_1_2,
         false,
         {ext, "VK_EXT_shader_demote_to_helper_invocation"},
         false,
         true,
         true},
        {"1.1 with the extension",
         VK_API_VERSION_1_1,
         true,
         {ext, "VK_EXT_shader_demote_to_helper_invocation"},
         false,
         true,
         true},
        {"1.3 with neither", VK_API_VERSION_1_3, false, {}, false, false, false},
    };
    for (const auto& c : cases) {
        DeviceDesc d = gpu("gpu", kDiscrete, {kPresents}, c.api, c.extensions);
        // Set afterwards because gpu() has no parameter for it, which is why d is not const.
        d.sampler_mirror_clamp = c.feature;
        const DevicePlan plan = plan_device(d, false, false, false);
        ASSERT_EQ(plan.error, "") << c.what;
        EXPECT_EQ(plan.mirror_clamp_feature, c.request_feature) << c.what;
        // Counting also catches an extension listed twice, and leaves the plan's other extensions
        // out of the check.
        EXPECT_EQ(std::count(plan.extensions.begin(), plan.extensions.end(), ext), c.enable_extension ? 1 : 0)
            << c.what;
        EXPECT_EQ(plan.mirror_clamp_to_edge, c.allowed) << c.what;
    }
}
