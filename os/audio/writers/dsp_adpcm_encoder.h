// A DSP-ADPCM encoder of Vanteo's own, for the sample title's sound and the tests: per
// 14-sample frame, the predictor and scale that decode closest to the source (the decoder is
// simulated exactly), starting from zero histories. Header-only; the program never encodes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tnrx::os {

// Encodes PCM by exhaustive search: each 14-sample frame is tried with 8 predictor pairs and 12
// scales, and the candidate with the smallest squared error is kept. The choice is made frame by
// frame, and the winner's last two decoded samples become the histories of the next frame. A frame
// takes 8 bytes, one header and seven bytes of nibbles. The coefficients are returned with the
// bytes because a decoder needs the same table.
struct AdpcmEncoding {
    std::vector<uint8_t> bytes;
    int16_t coefs[16];
};

inline AdpcmEncoding encode_adpcm(const std::vector<int16_t>& pcm) {
    AdpcmEncoding e{};
    const int16_t pairs[8][2] = {{0, 0},    {2048, 0},     {4017, -2048}, {3900, -1850},
                                 {1024, 0}, {3500, -1600}, {4050, -2030}, {2800, -1000}};
    for (int i = 0; i < 8; ++i) {
        e.coefs[2 * i] = pairs[i][0];
        e.coefs[2 * i + 1] = pairs[i][1];
    }
    int32_t h1 = 0, h2 = 0;
    for (size_t start = 0; start < pcm.size(); start += 14) {
        double best_err = 1e300;
        uint8_t best_header = 0, best_nibbles[14] = {};
        int32_t best_h1 = 0, best_h2 = 0;
        for (int p = 0; p < 8; ++p) {
            for (int s = 0; s < 12; ++s) {
                int32_t a = h1, b = h2;
                double err = 0;
                uint8_t nib[14];
                for (int k = 0; k < 14; ++k) {
                    // A last frame that is not full is padded with silence: 15 samples give two
                    // frames, 16 bytes.
                    const int32_t target = start + k < pcm.size() ? pcm[start + k] : 0;
                    const int32_t pred = (e.coefs[2 * p] * a + e.coefs[2 * p + 1] * b + 1024) >> 11;
                    int32_t n = int32_t(std::lround(double(target - pred) / double(1 << s)));
                    // Clamping makes small scales lose: for target 1000 and prediction 0, s = 7
                    // gives 8, cut to 7, and decodes to 896, while s = 8 gives 4 and 1024.
                    n = std::clamp(n, -8, 7);
                    int32_t x =
                        (e.coefs[2 * p] * a + e.coefs[2 * p + 1] * b + ((n * 2048) << s) + 1024) >> 11;
                    x = std::clamp(x, -32768, 32767);
                    err += double(x - target) * double(x - target);
                    nib[k] = uint8_t(n & 0xF);
                    b = a;
                    a = x;
                }
                // The strict comparison keeps the first of equal candidates, so silence from zero
                // histories gets header 0.
                if (err < best_err) {
                    best_err = err;
                    best_header = uint8_t(p << 4 | s);
                    std::copy(nib, nib + 14, best_nibbles);
                    best_h1 = a;
                    best_h2 = b;
                }
            }
        }
        e.bytes.push_back(best_header);
        for (int k = 0; k < 14; k += 2)
            e.bytes.push_back(uint8_t(best_nibbles[k] << 4 | best_nibbles[k + 1]));
        h1 = best_h1;
        h2 = best_h2;
    }
    return e;
}

}  // namespace tnrx::os
