// The draw's stages as the renderer holds them, each owning its memo from draw to draw. Kept
// out of vk_renderer.h so that a change to one stage rebuilds only the sources that use it.
// Used under the GX2 lock, like the renderer itself.
#pragma once

#include "gfx/renderer/draw/draw_host.h"
#include "gfx/renderer/draw/draw_inputs.h"
#include "gfx/renderer/draw/draw_targets.h"
#include "gfx/renderer/draw/fixed_state_memo.h"
#include "gfx/renderer/draw/pipeline_selection.h"
#include "gfx/renderer/draw/recorded_bindings.h"
#include "gfx/renderer/draw/rendering_scope.h"
#include "gfx/renderer/draw/stage_sets.h"
#include "gfx/renderer/draw/texture_binding.h"
#include "gfx/renderer/draw/written_groups.h"

namespace tnrx::gfx {

struct DrawStages {
    explicit DrawStages(VkRenderer& renderer) : host(renderer), textures(host) {}

    RendererDrawHost host;  // the renderer as the stages see it
    DrawInputs inputs;
    DrawTargets targets;  // the last draw's, for the texture binding's snapshot decision
    StageSets stage_sets;
    PipelineSelection pipeline_selection;
    FixedStateMemo fixed_state;  // what the last drawn draw's key and fixed state came from
    RecordedBindings recorded;   // what the command buffer holds from the last draw
    RenderingScope scope;        // the rendering the command buffer has open
    TextureBinding textures;     // the sampler entries' images, views and samplers
    WrittenGroups written;       // when the front end last wrote each group of the state
};

}  // namespace tnrx::gfx
