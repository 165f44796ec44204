// Start-up of the effects: the effect shader modules made in their fixed order, the vignette
// pipeline, the lines of the effects that are on; and their release at teardown.
#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"

namespace tnrx::gfx {

// Makes the shader modules one by one and leaves a null handle for each that fails, so one bad
// shader does not stop the others. An effect that needs two modules is dropped as a whole when its
// partner is missing.
void VkRenderer::compile_effects(const std::vector<EffectShaderSpirv>& shaders) {
    fx.family = std::make_unique<EffectPipelines>(device, pipeline_cache, fx.pipeline_layout,
                                                  [this](const std::string& text) { warn_once(text); });
    std::string last_error;
    // Returns null on failure and overwrites last_error, so when several shaders fail only the
    // last failure is printed at the end.
    auto compile = [&](const char* name) -> VkShaderModule {
        std::string error;
        const VkShaderModule m = fx.family->shader_module(shaders, name, error);
        if (!m) last_error = error;
        return m;
    };
    // Every effect pipeline draws with the full-screen triangle: without it nothing else is made.
    const VkShaderModule post = compile("post.vert");
    if (post) {
        fx.family->set_post_vert(post);
        // Only the vignette gets its pipeline here: its target is the R8G8B8A8_UNORM image
        // compose_frame creates, and the two formats must agree. The scene effects ask the family
        // for theirs at each pass, some with the colour target's own format.
        if (const VkShaderModule vignette = compile("vignette.frag"))
            fx.vignette = fx.family->effect_pipeline(vignette, VK_FORMAT_R8G8B8A8_UNORM, kEffectBlendNone);
        fx.ulv = compile("ulv.frag");
        if (fx.ulv && effects_.requested().ulv_look) std::printf("renderer: look \"ulv\" on\n");
        fx.gi = compile("gi.frag");
        fx.gi_apply = compile("gi_apply.frag");
        // gi alone stands for the pair from here on: clearing it when the apply module is missing
        // also keeps the "on" line from being printed.
        if (!fx.gi_apply) fx.gi = VK_NULL_HANDLE;
        if (fx.gi && effects_.requested().global_illumination)
            std::printf("renderer: global illumination on (radius %g, strength %g)\n", fx.params.gi_radius,
                        fx.params.gi_strength);
        fx.ao = compile("ao.frag");
        fx.ao_apply = compile("ao_apply.frag");
        if (!fx.ao_apply) fx.ao = VK_NULL_HANDLE;
        if (fx.ao && effects_.requested().ambient_occlusion)
            std::printf("renderer: ambient occlusion on (radius %g, strength %g)\n", fx.params.ao_radius,
                        fx.params.ao_strength);
        fx.focus = compile("focus.frag");
        fx.dof = compile("dof.frag");
        // Depth of field reads the focus image, which the focus pass fills, so it cannot run
        // without that module.
        if (!fx.focus) fx.dof = VK_NULL_HANDLE;
        if (fx.dof && effects_.requested().depth_of_field)
            std::printf("renderer: depth of field on (radius %g, start %g, range %g, near %g)\n",
                        fx.params.dof_radius, fx.params.dof_start, fx.params.dof_range, fx.params.dof_near);
    }
    recompute_effects();
    // A shader error already stored takes precedence over the vignette's pipeline message.
    if (last_error.empty() && !fx.vignette) last_error = "vignette.frag: the pipeline could not be made";
    if (!last_error.empty()) std::fprintf(stderr, "renderer: %s (that effect is off)\n", last_error.c_str());
}

// Destroys the images at once instead of retiring them to a frame slot, so the GPU must have
// finished with them before the call.
void VkRenderer::destroy_effect_objects() {
    for (auto* image : {&fx.vignette_output, &fx.gi_image, &fx.ao_image, &fx.focus_image})
        if (*image) {
            destroy_image(**image);
            image->reset();
        }
    if (fx.family) fx.family->destroy();  // its pipelines, then its modules
    fx.family.reset();
    fx.vignette = VK_NULL_HANDLE;
    fx.ulv = fx.gi = fx.gi_apply = fx.ao = fx.ao_apply = fx.focus = fx.dof = VK_NULL_HANDLE;
}

}  // namespace tnrx::gfx
