// Why the renderer skipped a draw. Each reason has one text: the statistics print it and
// tests name reasons by it, so a text never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tnrx::gfx {

// Names the causes for which a draw can be dropped and maps each one to its report text at compile
// time. The enumerators are numbered from 0 without gaps, so a reason can serve directly as an
// index into a table of kSkipReasonCount entries. The closing enumerator is a count and not a
// reason, and the text lookup treats it that way.
enum class SkipReason : uint8_t {
    kShaderMissing,
    kNonGeometryDraw,  // TNRX_RENDER_DEBUG bit 8
    kIndicesOutsideGuest,
    kVertexRangeTooLarge,
    kVertexStreamNotPlaced,
    kRectangleExpansionNotPlaced,
    kInstanceCountTooLarge,
    kInstanceStreamNotPlaced,
    kIndexBufferNotPlaced,
    kNoRenderTarget,
    kTooManyAttributes,
    kPipelineCreationFailed,
    kRenderingNotBegun,
    // Has to stay last: the 13 reasons above take 0 to 12, which makes this 13. A reason added
    // below it would fall outside the count.
    kCount
};

inline constexpr size_t kSkipReasonCount = size_t(SkipReason::kCount);

// Without a default case, a compiler that checks enum switches can point out a new reason that has
// no text yet.
constexpr std::string_view skip_reason_text(SkipReason reason) {
    switch (reason) {
        case SkipReason::kShaderMissing: return "shader missing";
        case SkipReason::kNonGeometryDraw: return "TNRX_RENDER_DEBUG: non-GS draw";
        case SkipReason::kIndicesOutsideGuest: return "indices outside guest memory";
        case SkipReason::kVertexRangeTooLarge: return "vertex range too large";
        case SkipReason::kVertexStreamNotPlaced: return "vertex stream not placed";
        case SkipReason::kRectangleExpansionNotPlaced: return "rectangle expansion not placed";
        case SkipReason::kInstanceCountTooLarge: return "instance count too large";
        case SkipReason::kInstanceStreamNotPlaced: return "instance stream not placed";
        case SkipReason::kIndexBufferNotPlaced: return "index buffer not placed";
        case SkipReason::kNoRenderTarget: return "no render target";
        case SkipReason::kTooManyAttributes: return "too many attributes";
        case SkipReason::kPipelineCreationFailed: return "pipeline creation failed";
        case SkipReason::kRenderingNotBegun: return "rendering not begun";
        case SkipReason::kCount: break;
    }
    // Reached for kCount, or for a number cast to the enum that names no reason; the caller gets
    // an empty view.
    return {};
}

}  // namespace tnrx::gfx
