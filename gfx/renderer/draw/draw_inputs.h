// A draw's vertex-shader inputs split into those fed per vertex and those fed per instance:
// the last attribute record of each input's semantic decides (index type 1: per instance);
// an input without a record is fed per vertex from nothing. The lists keep their storage
// from draw to draw. Used under the GX2 lock.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

class DrawInputs {
public:
    // inputs: the vertex shader's input semantics in input-list order.
    void classify(const std::vector<uint32_t>& inputs, const std::vector<FetchAttrib>& attribs);

    const std::vector<uint32_t>& vertex_inputs() const { return vertex_inputs_; }
    const std::vector<uint32_t>& instance_inputs() const { return instance_inputs_; }
    // The records of the inputs, in the same order (null: none feeds it).
    const std::vector<const FetchAttrib*>& vertex_attribs() const { return vertex_attribs_; }
    const std::vector<const FetchAttrib*>& instance_attribs() const { return instance_attribs_; }

private:
    std::vector<uint32_t> vertex_inputs_, instance_inputs_;
    std::vector<const FetchAttrib*> vertex_attribs_, instance_attribs_;
};

}  // namespace tnrx::gfx
