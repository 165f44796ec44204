// With TNRX_SOAK_EVERY=<frames>, one line every that many frames for a long run's check:
// "soak: frame F rss_kib R fds N" and the renderer's resource counts.
#pragma once

#include <cstdint>

namespace tnrx::app {

// Called by the host main loop on each pass; prints when the frame count reached the
// next multiple of the interval, or at once with last (the run is ending).
void soak_report(uint32_t frames, bool last = false);

}  // namespace tnrx::app
