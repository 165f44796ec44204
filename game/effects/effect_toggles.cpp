/*
 * Gates four guest functions: each override either runs the original body or returns at once,
 * leaving registers and memory as the caller set them. The bloom and depth-of-field switches are
 * atomic because they can change during play; the swap-wait flag is plain and has to be set before
 * the guest starts.
 */
#include "game/effects/effect_toggles.h"

#include <atomic>

#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"

namespace tnrx::game {
namespace {

std::atomic<bool> bloom_switch{true};
std::atomic<bool> depth_of_field_switch{true};
bool swap_wait_skip = false;  // written before the guest starts

void bloom_gate_override(GuestContext* ctx, uint8_t* mem) {
    if (bloom_switch.load()) guest_02a7830c_body(ctx, mem);
}
void depth_of_field_gate_override_1(GuestContext* ctx, uint8_t* mem) {
    if (depth_of_field_switch.load()) guest_02a8504c_body(ctx, mem);
}
void depth_of_field_gate_override_2(GuestContext* ctx, uint8_t* mem) {
    if (depth_of_field_switch.load()) guest_02a79f90_body(ctx, mem);
}
void swap_wait_override(GuestContext* ctx, uint8_t* mem) {
    if (!swap_wait_skip) guest_02bbfd3c_body(ctx, mem);
}

}  // namespace

void set_effect_toggles(bool bloom, bool depth_of_field) {
    bloom_switch.store(bloom);
    depth_of_field_switch.store(depth_of_field);
}

void install_effect_toggles(bool bloom, bool depth_of_field) {
    // The switches are stored first, so a gate never runs with values from before the install.
    set_effect_toggles(bloom, depth_of_field);
    set_hook(0x02A7830C, bloom_gate_override);
    set_hook(0x02A8504C, depth_of_field_gate_override_1);
    set_hook(0x02A79F90, depth_of_field_gate_override_2);
}

void install_swap_wait_skip(bool skip) {
    swap_wait_skip = skip;
    set_hook(0x02BBFD3C, swap_wait_override);
}

}  // namespace tnrx::game
