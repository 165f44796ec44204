/*
 * Formats a voice's record piece by piece into a small buffer, joins the pieces in a string and
 * writes the finished line with one call.
 */
#include "os/audio/ax_voice_log.h"

#include <cstdio>
#include <string>

#include "os/audio/ax_output.h"
#include "os/audio/ax_voice.h"

namespace tnrx::os {

void ax_voice_log(int index, const char* event) {
    const AxVoice& v = ax_voice_state().ax_voices[index];
    if (!ax_output().ax_log_enabled || v.frames == 0) return;
    char part[96];
    std::string line;
    // snprintf cuts each piece at 95 characters, so very large values shorten the text and do not
    // overrun part.
    std::snprintf(part, sizeof part, "ax: voice %2d %s after %u frames: data %08X type %u ve %.3f%+.5f",
                  index, event, v.frames, v.data_address, unsigned(v.format), double(v.volume),
                  double(v.volume_delta));
    line += part;
    for (int c = 0; c < 6; ++c) {
        const AxMixPair& p = v.tv_mix[c][0];
        if (!ax_pair_active(p)) continue;
        std::snprintf(part, sizeof part, " tv%d %.3f%+.5f", c, double(p.volume), double(p.delta));
        line += part;
    }
    for (int b = 1; b < 4; ++b) {
        for (int c = 0; c < 6; ++c) {
            // The auxiliary buses test only the volume, so a pair with volume 0 and a nonzero
            // delta is left out here, unlike on the main bus above.
            if (v.tv_mix[c][b].volume == 0.0f) continue;
            std::snprintf(part, sizeof part, " aux%d.%d %.3f", b, c, double(v.tv_mix[c][b].volume));
            line += part;
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (!ax_pair_active(v.drc_mix[k])) continue;
        std::snprintf(part, sizeof part, " drc%d %.3f", k, double(v.drc_mix[k].volume));
        line += part;
    }
    std::snprintf(part, sizeof part, " peak %.0f\n", double(v.peak));
    line += part;
    std::fputs(line.c_str(), stdout);
}

}  // namespace tnrx::os
