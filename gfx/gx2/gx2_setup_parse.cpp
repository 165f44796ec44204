// The set-up's readings of the GX2 environment switches, in a file of their own so that
// the launcher, which shows what TNRX_FPS holds, reads it as the set-up does without the
// set-up's registrations.
#include "gfx/gx2/gx2_setup_parse.h"

#include <cstring>

#include "platform/env_numbers.h"

namespace tnrx::gfx {

void parse_frame_dump_list(const char* text, std::set<uint32_t>& frames) {
    const char* p = text;
    for (;;) {
        const char* end = nullptr;
        const uint32_t n = tnrx::env::read_u32(p, 10, &end);
        if (end == p) return;
        frames.insert(n);
        if (*end == '\0') return;
        p = end + 1;
    }
}

double parse_frame_pacing(const char* text) {
    if (std::strcmp(text, "max") == 0) return -1;
    if (std::strcmp(text, "game") == 0) return 0;
    const double v = tnrx::env::read_real(text);
    return v > 0 ? v : -1;
}

uint32_t parse_gamepad_view(const char* text) {
    if (std::strcmp(text, "only") == 0) return 2;
    if (std::strcmp(text, "pip") == 0) return 1;
    return 0;
}

}  // namespace tnrx::gfx
