/*
 * Rescales the game's camera and position steps by the length of the current frame. The camera
 * overrides take a factor t from the camera object, where 1 stands for the unscaled step.
 * camera_ease_override computes its result itself, while the delta, turn and position overrides
 * run the original body first and then correct what it left. The two turn overrides recompute the
 * step for t = 1 and correct it only on an exact match. The position and forced-word fixes have
 * their own installers and do not use CameraState.
 */
#include "game/camera/camera_fixes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/guest_data.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/module_state.h"
#include "platform/env_vars.h"

namespace tnrx::game {
namespace {

struct CameraState {
    bool log = false;
    int32_t ease_count = 0;
    int32_t turn_count = 0;
    bool log_started = false;
    uint64_t last_line_ns = 0;
};

constinit ModuleState<CameraState> camera_state;

CameraState& camera() { return camera_state.get(); }

uint64_t monotonic_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool neutral(float t) { return std::fabs(t - 1.0f) < 0.0001f; }

float factor_of(const uint8_t* mem, uint32_t camera_object) {
    return frame_time_factor(single(mem, camera_object + 0x8E4));
}

// Truncation toward zero without undefined behaviour for values out of range.
int64_t trunc_to_int(float x) {
    // The negated comparison also catches NaN, which gives 0; 9.2e18 lies just below 2^63.
    if (!(std::fabs(x) < 9.2e18f)) return 0;
    return static_cast<int64_t>(x);
}

// A negative step becomes its 16-bit complement: -207 gives 65329.
uint32_t mod_65536(int64_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }

void log_step(const uint8_t* mem, uint32_t camera_object, float t) {
    CameraState& s = camera();
    const uint64_t now = monotonic_ns();
    // The first call only starts the clock. Later lines print raw counts, so after a pause in
    // easing one line covers more than a second.
    if (!s.log_started) {
        s.log_started = true;
        s.last_line_ns = now;
        return;
    }
    if (now - s.last_line_ns < 1000000000ull) return;
    const uint32_t c = word(mem, camera_object + 0x8E0);
    std::printf("camera: %d eases/s, %d turn inputs/s, frame time %.3f, yaw target %04X now %04X\n",
                s.ease_count, s.turn_count, static_cast<double>(t), half(mem, c + 0x96), half(mem, c + 0x9E));
    s.last_line_ns = now;
    s.ease_count = 0;
    s.turn_count = 0;
}

void camera_ease_override(GuestContext* ctx, uint8_t* mem) {
    const float t = factor_of(mem, ctx->r[3]);
    // The cast wraps the difference to 16 bits, so the ease takes the short way round: 0x0010 -
    // 0xFFF0 gives 32, not -65504.
    const int16_t diff = static_cast<int16_t>(ctx->r[4] - ctx->r[5]);
    const uint32_t k = ctx->r[6] & 63;
    CameraState& s = camera();
    ++s.ease_count;
    if (s.log) log_step(mem, ctx->r[3], t);
    ctx->r[3] = static_cast<uint32_t>(camera_ease(diff, k, t));
}

void camera_delta_override(GuestContext* ctx, uint8_t* mem) {
    // t is read first, because the body replaces r3 with its result.
    const float t = factor_of(mem, ctx->r[3]);
    guest_02286de8_body(ctx, mem);
    if (neutral(t)) return;
    const float scaled = static_cast<float>(static_cast<int16_t>(ctx->r[3])) * t;
    const int16_t result = static_cast<int16_t>(static_cast<uint32_t>(std::lround(scaled)) & 0xFFFFu);
    ctx->r[3] = static_cast<uint32_t>(static_cast<int32_t>(result));
}

void camera_turn_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t r3 = ctx->r[3], r4 = ctx->r[4], r5 = ctx->r[5];
    const float t = factor_of(mem, r3);
    const uint32_t y0 = word(mem, r4 + 0x94);
    guest_02286f18_body(ctx, mem);
    ++camera().turn_count;
    if (neutral(t)) return;
    const uint32_t i = word(mem, r5 + 0xE30);
    if (i == 0) return;  // no player state object
    const uint32_t f = word(mem, i + 0x1C8);
    // Needs 0x200 and at least one of 0x40 and 0x100; 0x40 picks the plus direction and wins when
    // both are set.
    if (!(f & 0x200) || !(f & 0x140)) return;
    const float g = byte(mem, r4 + 0xC0) != 0 ? 843.0f : byte(mem, r4 + 0x129) == 1 ? 747.0f : 1035.0f;
    const float divisor = byte(mem, i + 0x3D) == 3 ? 10.0f : 5.0f;
    const float l = (single(mem, r4 + 0xE4) / divisor) * g;
    const uint32_t c = word(mem, r3 + 0x8E0);
    const int64_t s = (byte(mem, c + 0x697) & 1) ? -1 : 1;
    const bool positive = (f & 0x40) != 0;
    const uint32_t a = mod_65536(s * trunc_to_int(l));
    const uint32_t expected = positive ? y0 + a : y0 - a;
    // A different word means the body took another path, so its result stays. With 1.0 at 0xE4,
    // divisor 5 and g = 1035, l is 207: from y0 = 1000 the body leaves 1207, and t = 0.5 rewrites
    // it to 1103.
    if (word(mem, r4 + 0x94) != expected) return;
    const uint32_t b = mod_65536(s * trunc_to_int(t * l));
    put_word(mem, r4 + 0x94, positive ? y0 + b : y0 - b);
}

void camera_turn_mode3_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t r3 = ctx->r[3], r4 = ctx->r[4], r5 = ctx->r[5];
    const float t = factor_of(mem, r3);
    const uint32_t y0 = word(mem, r4 + 0x90);
    guest_02286890_body(ctx, mem);
    if (neutral(t)) return;
    const uint32_t i = word(mem, r5 + 0xE30);
    if (i == 0) return;  // no player state object
    if (byte(mem, i + 0x3D) != 3 || byte(mem, r4 + 0x110) != 1 || single(mem, r4 + 0x114) != 30.0f) return;
    const uint32_t f = word(mem, i + 0x1C8);
    const uint32_t c = word(mem, r3 + 0x8E0);
    const bool swapped = (byte(mem, c + 0x697) & 2) != 0;
    const uint32_t plus = swapped ? 0x10 : 0x04, minus = swapped ? 0x04 : 0x10;
    const int d = (f & plus) ? 1 : (f & minus) ? -1 : 0;
    if (d == 0) return;
    const float v = single(mem, r4 + 0xD8);
    const float m = byte(mem, r4 + 0xC0) != 0 ? 560.0f : byte(mem, r4 + 0x129) == 1 ? 368.0f : 560.0f;
    // Only a result equal to the step at t = 1 is replaced, and the new step starts from y0, not
    // from the body's result.
    if (word(mem, r4 + 0x90) != clamp_yaw_step(v, m, d, y0, 1.0f)) return;
    put_word(mem, r4 + 0x90, clamp_yaw_step(v, m, d, y0, t));
}

void position_step_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t object = ctx->r[3];
    const uint32_t r = word(mem, object + 0xE30);
    if (r == 0 || byte(mem, r + 0x7) != 1) return guest_028abc3c_body(ctx, mem);
    const float a0 = single(mem, r + 0xE0), b0 = single(mem, r + 0xE8);
    guest_028abc3c_body(ctx, mem);
    if (byte(mem, r + 0x7) != 1) return;
    // Here a stored 2.0 is the neutral value. A stored 1.0 gives x = 0.5, and a move from 10 to 14
    // then ends at 12.
    const float x = single(mem, object + 0x1C) * 0.5f;
    if (!(x > 0.0f) || !std::isfinite(x) || x > 50.0f || std::fabs(x - 1.0f) < 0.0001f) return;
    const float a1 = single(mem, r + 0xE0), b1 = single(mem, r + 0xE8);
    put_single(mem, r + 0xE0, (a1 - a0) * x + a0);
    put_single(mem, r + 0xE8, (b1 - b0) * x + b0);
}

void forced_word_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t r = word(mem, ctx->r[3] + 0xE30);
    if (r == 0) return guest_028b0f70_body(ctx, mem);
    const uint32_t kept = word(mem, r + 0x6BC);
    put_word(mem, r + 0x6BC, 0x10029C08);
    guest_028b0f70_body(ctx, mem);
    put_word(mem, r + 0x6BC, kept);
}

}  // namespace

// NaN fails both comparisons and gives 1.
float frame_time_factor(float stored) { return (stored > 0.0f && stored < 100.0f) ? stored : 1.0f; }

int32_t camera_ease(int16_t diff, uint32_t k, float t) {
    // A 16-bit value shifted by 16 or more leaves only its sign.
    if (k >= 16) return diff < 0 ? -1 : 0;
    if (neutral(t)) return diff >> k;
    // One full step leaves 1 - 2^-k of the difference, so t steps leave that to the power t, and q
    // is the rest. For k = 3 and t = 0.5, q is about 0.0646: 800 eases by 52, the remaining 748 by
    // 48, together the 100 of one full step.
    const double q =
        std::min(1.0, 1.0 - std::pow(1.0 - std::ldexp(1.0, -static_cast<int>(k)), static_cast<double>(t)));
    return static_cast<int32_t>(std::round(diff * q));
}

uint32_t clamp_yaw_step(float v, float m, int d, uint32_t y0, float t) {
    const float x = ((v / 12.0f) * m) * t;
    const uint32_t u = mod_65536(trunc_to_int(x));
    const uint32_t y = d > 0 ? y0 + u : y0 - u;
    const int16_t low = static_cast<int16_t>(y);
    // Only the side being turned toward is limited, on the low 16 bits taken as signed. From y0 =
    // 15900 a step of 560 reaches 16460 and returns 16020; 0xFFFFC16C is -16020.
    if (d > 0 && low >= 16021) return 16020;
    if (d < 0 && low < -16020) return 0xFFFFC16C;
    return y;
}

void renew_camera_state() { camera_state.renew(); }

void install_camera_fixes() {
    camera().log = tnrx::env::on(tnrx::env::Var::camera_log);
    set_hook(0x0227FFC0, camera_ease_override);
    set_hook(0x02286DE8, camera_delta_override);
    set_hook(0x02286F18, camera_turn_override);
    set_hook(0x02286890, camera_turn_mode3_override);
}

void install_position_step_fix() { set_hook(0x028ABC3C, position_step_override); }

void install_forced_word_fix() { set_hook(0x028B0F70, forced_word_override); }

}  // namespace tnrx::game
