// Splitting a draw's vertex-shader inputs into per-vertex and per-instance lists.
#include "gfx/renderer/draw/draw_inputs.h"

namespace tnrx::gfx {

void DrawInputs::classify(const std::vector<uint32_t>& inputs, const std::vector<FetchAttrib>& attribs) {
    ++version_;
    inputs_ = nullptr;
    vertex_inputs_.clear(), instance_inputs_.clear(), vertex_attribs_.clear(), instance_attribs_.clear();
    for (uint32_t s : inputs) {
        const FetchAttrib* found = nullptr;
        for (const FetchAttrib& a : attribs)
            if (a.words[0] == s) found = &a;
        if (found && found->words[4] == 1) {
            instance_inputs_.push_back(s);
            instance_attribs_.push_back(found);
        } else {
            vertex_inputs_.push_back(s);
            vertex_attribs_.push_back(found);
        }
    }
}

void DrawInputs::classify(const std::vector<uint32_t>& inputs, const DrawState& state,
                          const WrittenGroups& written) {
    // The records are pointed at in the state's own vector, which only a write replaces.
    if (inputs_ == &inputs && written.unchanged_since(kGroupVertexInputs, seen_)) {
        seen_ = written.draw();
        return;
    }
    classify(inputs, state.attribs);
    inputs_ = &inputs;
    seen_ = written.draw();
}

}  // namespace tnrx::gfx
