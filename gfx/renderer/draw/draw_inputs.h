// A draw's vertex-shader inputs split into those fed per vertex and those fed per instance:
// the last attribute record of each input's semantic decides (index type 1: per instance);
// an input without a record is fed per vertex from nothing. The lists keep their storage
// from draw to draw. Used under the GX2 lock.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/draw/written_groups.h"

namespace tnrx::gfx {

class DrawInputs {
public:
    // inputs: the vertex shader's input semantics in input-list order.
    void classify(const std::vector<uint32_t>& inputs, const std::vector<FetchAttrib>& attribs);
    // The same, kept from the last classification when it was of the same inputs and the
    // fetch attributes and vertex buffers were not written since.
    void classify(const std::vector<uint32_t>& inputs, const DrawState& state, const WrittenGroups& written);

    const std::vector<uint32_t>& vertex_inputs() const { return vertex_inputs_; }
    const std::vector<uint32_t>& instance_inputs() const { return instance_inputs_; }
    // The records of the inputs, in the same order (null: none feeds it).
    const std::vector<const FetchAttrib*>& vertex_attribs() const { return vertex_attribs_; }
    const std::vector<const FetchAttrib*>& instance_attribs() const { return instance_attribs_; }
    // Changes with every classification that was not kept (never 0): the same version
    // means the same lists from the same attribute records and vertex buffers.
    uint64_t version() const { return version_; }

private:
    std::vector<uint32_t> vertex_inputs_, instance_inputs_;
    std::vector<const FetchAttrib*> vertex_attribs_, instance_attribs_;
    const std::vector<uint32_t>* inputs_ = nullptr;  // of the last classification kept
    uint64_t seen_ = 0;                              // its draw
    uint64_t version_ = 1;
};

}  // namespace tnrx::gfx
