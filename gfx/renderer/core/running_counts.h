// The renderer's running counts: draws carried out and skipped (with their reasons),
// texture uploads and content hashes, render targets recreated, layout barriers and images
// alive. Counted by the renderer; read by its statistics, resource counts, draw dump,
// tests and benches. Used on the thread holding the GX2 lock.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gfx/renderer/core/skip_reason.h"

namespace tnrx::gfx {

class RunningCounts {
public:
    void count_draw() { ++draws_; }
    void count_skip(SkipReason reason) {
        ++skipped_;
        ++skips_[size_t(reason)];
    }
    void count_upload() { ++uploads_; }
    void count_texture_hash() { ++texture_hashes_; }
    void count_target_recreated() { ++targets_recreated_; }
    void count_barrier() { ++barriers_; }
    void image_made() { ++live_images_; }
    void image_destroyed() { --live_images_; }

    uint64_t draws() const { return draws_; }
    uint64_t skipped() const { return skipped_; }
    // Draws seen so far, carried out or not: the draw dump numbers its blocks by it.
    uint64_t draws_seen() const { return draws_ + skipped_; }
    // Skips per reason, indexed by SkipReason.
    const std::array<uint64_t, kSkipReasonCount>& skips() const { return skips_; }
    uint64_t skips(SkipReason reason) const { return skips_[size_t(reason)]; }
    // By the reason's text (0 for a text no reason has).
    uint64_t skips(std::string_view text) const {
        for (size_t i = 0; i < kSkipReasonCount; ++i)
            if (skip_reason_text(SkipReason(i)) == text) return skips_[i];
        return 0;
    }
    uint64_t uploads() const { return uploads_; }
    uint64_t texture_hashes() const { return texture_hashes_; }
    uint64_t targets_recreated() const { return targets_recreated_; }
    uint64_t barriers() const { return barriers_; }        // layout barriers recorded
    uint64_t live_images() const { return live_images_; }  // made and not yet destroyed

private:
    uint64_t draws_ = 0, skipped_ = 0;
    std::array<uint64_t, kSkipReasonCount> skips_{};
    uint64_t uploads_ = 0, texture_hashes_ = 0, targets_recreated_ = 0;
    uint64_t barriers_ = 0, live_images_ = 0;
};

}  // namespace tnrx::gfx
