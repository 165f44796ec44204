// The line that explains a failed windowed open: each case names what is really missing,
// and a failure with another cause gets no guess.
#include <gtest/gtest.h>

#include "app/startup/window_failure.h"

namespace {

using tnrx::app::window_failure_hint;
using tnrx::app::WindowFailure;

constexpr const char* kNoDriver =
    "no Vulkan driver found: install your GPU's Vulkan driver, or mesa-vulkan-drivers for a software one";

TEST(WindowFailure, NamesWhatIsMissing) {
    const std::string offscreen =
        "SDL_CreateWindow: Vulkan support is either not configured in SDL or not available "
        "in current SDL video driver (offscreen)";
    const struct {
        WindowFailure failure;
        std::string hint;
    } cases[] = {
        {{offscreen, "", "", "", "offscreen"},
         "no display found (DISPLAY and WAYLAND_DISPLAY are unset); vanteo --headless runs without one"},
        // A stale DISPLAY: SDL could not open it and moved on to a driver without a screen.
        {{offscreen, ":77", "", "", "offscreen"},
         "no display could be opened (DISPLAY=:77); vanteo --headless runs without one"},
        {{"SDL_Init: No available video device", ":77", "wayland-9", "", ""},
         "no display could be opened (DISPLAY=:77, WAYLAND_DISPLAY=wayland-9); vanteo --headless runs "
         "without one"},
        {{"SDL_CreateWindow: Installed Vulkan doesn't implement the VK_KHR_surface extension", ":0", "", "",
          "x11"},
         kNoDriver},
        {{"SDL_CreateWindow: Failed loading libvulkan.so.1: not found", ":0", "", "x11", "x11"}, kNoDriver},
        {{"vkCreateInstance failed", "", "wayland-0", "", "wayland"}, kNoDriver},
        // Causes that are neither: no line, the presenter's text says it.
        {{"device supports only Vulkan 1.0 (Vanteo needs 1.1 or newer)", ":0", "", "", "x11"}, ""},
        {{"vkCreateSwapchainKHR failed", ":0", "", "", "x11"}, ""},
        // A driver without a screen asked for on purpose.
        {{offscreen, "", "", "offscreen", "offscreen"}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_failure_hint(c.failure, "vanteo"), c.hint)
            << c.failure.error << " / DISPLAY " << c.failure.display << " / driver " << c.failure.used_driver;
    }
}

}  // namespace
