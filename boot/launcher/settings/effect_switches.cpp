/*
 * Keeps one function pointer for the whole program and forwards both flags to it; setting another
 * replaces it.
 */
#include "boot/launcher/settings/effect_switches.h"

namespace tnrx::boot {
namespace {

EffectTogglesSink g_sink = nullptr;

}  // namespace

void set_effect_toggles_sink(EffectTogglesSink sink) { g_sink = sink; }

void send_effect_toggles(bool bloom, bool depth_of_field) {
    if (g_sink) g_sink(bloom, depth_of_field);
}

}  // namespace tnrx::boot
