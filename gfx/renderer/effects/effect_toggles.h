// The effects as asked for (by the launcher, from any thread) and as in effect: asked for
// and their shaders made, taken in at a frame end so that a frame never changes halfway.
#pragma once

#include <atomic>
#include <cstdint>

#include "gfx/renderer/effect_switches.h"

namespace tnrx::gfx {

class EffectToggles {
public:
    // Any thread.
    void request(const EffectSwitches& wanted) {
        vignette_.store(wanted.vignette);
        ulv_.store(wanted.ulv_look);
        ao_.store(wanted.ambient_occlusion);
        dof_.store(wanted.depth_of_field);
        gi_.store(wanted.global_illumination);
    }
    EffectSwitches requested() const {
        return {ulv_.load() != 0, ao_.load() != 0, dof_.load() != 0, vignette_.load() != 0, gi_.load() != 0};
    }
    // The requests taken in: an effect whose shaders are not available never comes on,
    // whatever is asked for.
    void apply(const EffectSwitches& available) {
        on_.ulv_look = ulv_.load() && available.ulv_look;
        on_.vignette = vignette_.load() && available.vignette;
        on_.ambient_occlusion = ao_.load() && available.ambient_occlusion;
        on_.global_illumination = gi_.load() && available.global_illumination;
        on_.depth_of_field = dof_.load() && available.depth_of_field;
    }
    // The effects in effect (the thread holding the GX2 lock).
    const EffectSwitches& on() const { return on_; }
    // Any of the effects that run on the scene before the frame's composition.
    bool scene_effects_on() const {
        return on_.ambient_occlusion || on_.depth_of_field || on_.global_illumination || on_.ulv_look;
    }

private:
    std::atomic<uint8_t> ulv_{0}, ao_{0}, dof_{0}, vignette_{0}, gi_{0};
    EffectSwitches on_;
};

}  // namespace tnrx::gfx
