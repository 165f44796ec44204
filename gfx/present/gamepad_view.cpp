/*
 * Holds one atomic mode number, which is cycled by compare-and-exchange and otherwise plainly
 * loaded and stored.
 */
#include "gfx/present/gamepad_view.h"

#include <atomic>
#include <cstdio>

namespace tnrx::gfx {
namespace {

std::atomic<uint32_t> view_mode{0};
constexpr const char* kViewNames[] = {"hidden", "picture-in-picture", "GamePad only"};

}  // namespace

void gx2_cycle_gamepad_view() {
    uint32_t old = view_mode.load();
    // A failed exchange reloads old, so the step starts from the newest mode; after success old is
    // still the previous mode, which the message relies on.
    while (!view_mode.compare_exchange_weak(old, (old + 1) % 3)) {
    }
    std::printf("GamePad screen: %s\n", kViewNames[(old + 1) % 3]);
}

uint32_t gx2_gamepad_view() { return view_mode.load(); }

void gx2_set_gamepad_view(uint32_t mode) { view_mode.store(mode); }

}  // namespace tnrx::gfx
