/*
 * Holds the GLSL text of the effect passes, puts the scene shaders together from shared pieces and
 * compiles lists of sources to SPIR-V. The depth-based passes rebuild positions or distances from
 * the depth buffer; ambient occlusion and global illumination each come as a gathering pass and a
 * filtering apply pass, and the focus pass writes the distance that depth of field reads. The
 * source list is built once and then shared, and compiling keeps its order.
 */
#include "gfx/renderer/effects/effect_shaders.h"

#include "latte/compile/glsl_compile.h"

namespace tnrx::gfx {
namespace {

// Needs no vertex buffer: indices 0, 1 and 2 give uv (0,0), (2,0) and (0,2), so the corners lie at
// (-1,-1), (3,-1) and (-1,3). The part inside the target has uv from 0 to 1.
const char* const kPostVert = R"(#version 450
layout(location = 0) out vec2 uv;
void main() {
    int index = gl_VertexIndex;
    uv = vec2(float((index << 1) & 2), float(index & 2));
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kVignette = R"(#version 450
layout(push_constant) uniform Params { vec4 a, b; } p;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 0, binding = 0) uniform sampler2D src;
void main() {
    vec3 c = texture(src, uv).rgb;
    vec2 d = (uv - 0.5) * vec2(1.0, 0.8);
    frag = vec4(c * (1.0 - p.a.y * smoothstep(0.25, 0.75, length(d) * 1.25)), 1.0);
}
)";

// Shared by the scene effects: a vertical field of view of about 48 degrees is assumed
// for every scene; lin gives the eye depth of a depth-buffer value in near-plane units.
const char* const kPrelude = R"(#version 450
layout(push_constant) uniform Params { vec4 a, b; } p;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
const float kTanHalfFov = 0.45;
const float kGoldenAngle = 2.3999632;
float lin(float d) { return 2.0 / max(1.0 - d, 1.0 / 30000.0); }
)";

// Depth helpers over the sampler depth_tex, declared by each shader before them.
const char* const kDepthHelpers = R"(
float depth(ivec2 c) { return texelFetch(depth_tex, c, 0).r; }
ivec2 depth_size() { return textureSize(depth_tex, 0); }
ivec2 clamp_texel(ivec2 c) { return clamp(c, ivec2(0), depth_size() - 1); }
vec3 pos(ivec2 c) {
    ivec2 ds = depth_size();
    float z = lin(depth(clamp_texel(c)));
    vec2 ndc = (vec2(c) + 0.5) / vec2(ds) * 2.0 - 1.0;
    return vec3(ndc.x * kTanHalfFov * float(ds.x) / float(ds.y) * z, ndc.y * kTanHalfFov * z, z);
}
vec3 normal_at(ivec2 c, vec3 P) {
    vec3 dx1 = pos(c + ivec2(1, 0)) - P, dx2 = P - pos(c - ivec2(1, 0));
    vec3 dy1 = pos(c + ivec2(0, 1)) - P, dy2 = P - pos(c - ivec2(0, 1));
    vec3 dx = abs(dx1.z) < abs(dx2.z) ? dx1 : dx2;
    vec3 dy = abs(dy1.z) < abs(dy2.z) ? dy1 : dy2;
    vec3 N = normalize(cross(dx, dy));
    return dot(N, P) > 0.0 ? -N : N;
}
float noise() { return fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))); }
vec2 direction(float angle) { return vec2(cos(angle), sin(angle)); }
)";

std::string sampler(int binding, const char* name) {
    return "layout(set = 0, binding = " + std::to_string(binding) + ") uniform sampler2D " + name + ";\n";
}

// The order matters: #version must come first, and the samplers must be declared before the
// helpers, which use depth_tex. So each samplers string has to include one named depth_tex.
std::string scene_shader(const std::string& samplers, const char* body) {
    return std::string(kPrelude) + samplers + kDepthHelpers + body;
}

// The apply passes filter the half- or full-size result over 4x4 taps, weighted by how
// close each tap's depth lies to the centre's, so the result does not bleed across edges.
const char* const kAoApply = R"(
void main() {
    ivec2 ds = depth_size();
    float zc = lin(depth(ivec2(uv * vec2(ds))));
    vec2 at = 1.0 / vec2(textureSize(ao_tex, 0));
    float s = 0.0, w = 0.0;
    for (int y = -2; y <= 1; ++y)
        for (int x = -2; x <= 1; ++x) {
            vec2 t = uv + (vec2(x, y) + 0.5) * at;
            float z = lin(depth(clamp_texel(ivec2(t * vec2(ds)))));
            float k = max(1.0 - abs(z - zc) / (0.04 * zc), 0.0) + 0.001;
            s += texture(ao_tex, t).r * k;
            w += k;
        }
    frag = vec4(s / w, s / w, s / w, 1.0);
}
)";

// p.a.x is the radius R in depth units, p.a.y the strength. R is projected to pixels: R = 200 at
// depth 4000 on 720 lines gives 200 * 0.5 * 720 / (0.45 * 4000) = 40, under the cap of 72. The
// square root spreads the 12 taps evenly over the disc, and the noise turns the spiral per pixel.
// Subtracting 0.1 ignores points almost in the surface's own plane. Background and radii too small
// to sample give 1, no occlusion.
const char* const kAo = R"(
void main() {
    ivec2 ds = depth_size();
    ivec2 c = ivec2(uv * vec2(ds));
    if (depth(c) >= 0.99999) { frag = vec4(1.0); return; }
    vec3 P = pos(c);
    vec3 N = normal_at(c, P);
    float R = p.a.x;
    float rpx = min(R * 0.5 * float(ds.y) / (kTanHalfFov * P.z), 0.1 * float(ds.y));
    if (rpx < 1.5) { frag = vec4(1.0); return; }
    float n = noise(), sum = 0.0;
    for (int i = 0; i < 12; ++i) {
        float radius = sqrt((float(i) + 0.5) / 12.0) * rpx;
        vec3 v = pos(c + ivec2(direction((float(i) + n) * kGoldenAngle) * radius)) - P;
        float vv = dot(v, v);
        sum += max(dot(v, N) * inversesqrt(vv + 1e-6) - 0.1, 0.0) * max(1.0 - vv / (R * R), 0.0);
    }
    frag = vec4(max(1.0 - p.a.y * sum / 12.0, 0.0));
}
)";

// Gathers like kAo, but sums the scene colour at each tap instead of occlusion. Pixels without a
// result are black, since kGiApply adds the light to the picture.
const char* const kGi = R"(
void main() {
    ivec2 ds = depth_size();
    ivec2 c = ivec2(uv * vec2(ds));
    if (depth(c) >= 0.99999) { frag = vec4(0.0); return; }
    vec3 P = pos(c);
    vec3 N = normal_at(c, P);
    float R = p.a.x;
    float rpx = min(R * 0.5 * float(ds.y) / (kTanHalfFov * P.z), 0.12 * float(ds.y));
    if (rpx < 2.0) { frag = vec4(0.0); return; }
    float n = noise();
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 16; ++i) {
        float radius = sqrt((float(i) + 0.5) / 16.0) * rpx;
        ivec2 sc = c + ivec2(direction((float(i) + n) * kGoldenAngle) * radius);
        vec3 v = pos(sc) - P;
        float vv = dot(v, v);
        float weight = max(dot(v, N) * inversesqrt(vv + 1e-6) - 0.05, 0.0) * max(1.0 - vv / (R * R), 0.0);
        sum += texture(scene, (vec2(sc) + 0.5) / vec2(ds)).rgb * weight;
    }
    frag = vec4(sum / 8.0, 1.0);
}
)";

// A tap's weight falls to almost nothing once its depth differs by 4 % of the centre's, 40 at
// depth 1000. The added 0.001 keeps w above 0 when no tap matches. The light is multiplied by the
// pixel's own colour, so black surfaces stay black.
const char* const kGiApply = R"(
void main() {
    ivec2 ds = depth_size();
    float zc = lin(depth(ivec2(uv * vec2(ds))));
    vec2 at = 1.0 / vec2(textureSize(gi_tex, 0));
    vec3 s = vec3(0.0);
    float w = 0.0;
    for (int y = -2; y <= 1; ++y)
        for (int x = -2; x <= 1; ++x) {
            vec2 t = uv + (vec2(x, y) + 0.5) * at;
            float z = lin(depth(clamp_texel(ivec2(t * vec2(ds)))));
            float k = max(1.0 - abs(z - zc) / (0.04 * zc), 0.0) + 0.001;
            s += texture(gi_tex, t).rgb * k;
            w += k;
        }
    vec4 c = texture(scene, uv);
    frag = vec4(c.rgb + c.rgb * (s / w) * p.a.x, c.a);
}
)";

// Takes the nearest of nine depths around the middle, so one close object sets the focus. 60000 is
// the largest value lin returns, thus a safe start for the minimum.
const char* const kFocus = R"(
void main() {
    ivec2 ds = depth_size();
    float m = 60000.0;
    for (int y = 0; y <= 2; ++y)
        for (int x = 0; x <= 2; ++x)
            m = min(m, lin(depth(ivec2(vec2(0.45 + 0.05 * float(x), 0.45 + 0.1 * float(y)) * vec2(ds)))));
    frag = vec4(m);
}
)";

const char* const kDof = R"(
float coc(float z, float zf) {
    return max(clamp((z / zf - 1.0 - p.a.y) / p.a.z, 0.0, 1.0),
               clamp((zf / z - 1.0 - p.a.y) / p.a.z, 0.0, 1.0) * p.a.w) * p.a.x;
}
void main() {
    ivec2 ds = depth_size();
    float zf = texelFetch(focus_tex, ivec2(0), 0).r;
    float d = depth(ivec2(uv * vec2(ds)));
    float zc = lin(d);
    vec4 c = texture(scene, uv);
    float r = coc(zc, zf);
    if (p.b.x > 0.0) {
        frag = vec4(log2(zc) / 16.0, (1.0 - d) * 1000.0, abs(log2(zc) - log2(zf)) < 0.05 ? 1.0 : 0.0, 1.0);
        return;
    }
    if (r < 0.5) { frag = c; return; }
    vec2 px = 1.0 / vec2(textureSize(scene, 0));
    vec3 sum = c.rgb;
    float wsum = 1.0;
    for (int i = 0; i < 24; ++i) {
        float rr = sqrt((float(i) + 0.5) / 24.0) * r;
        vec2 t = uv + direction(float(i) * kGoldenAngle) * rr * px;
        float zs = lin(depth(clamp_texel(ivec2(t * vec2(ds)))));
        float w = zs < zc ? clamp(coc(zs, zf) - rr + 1.0, 0.0, 1.0) : 1.0;
        sum += texture(scene, t).rgb * w;
        wsum += w;
    }
    frag = vec4(sum / wsum, c.a);
}
)";

const char* const kUlv = R"(
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 bright(vec2 t) {
    vec3 s = texture(scene, t).rgb;
    return s * smoothstep(0.62, 0.95, luma(s));
}
void main() {
    ivec2 ds = depth_size();
    vec4 c4 = texture(scene, uv);
    vec3 c = c4.rgb;
    float d = depth(ivec2(uv * vec2(ds)));
    if (d < 0.99999) {
        float f = p.a.y * (1.0 - exp(-max(lin(d) - p.a.z, 0.0) * p.a.w));
        c = mix(c, vec3(0.70, 0.74, 0.77), f);
    }
    vec2 px = 1.0 / vec2(textureSize(scene, 0));
    vec3 glow = vec3(0.0);
    float gw = 0.0;
    for (int i = 0; i < 24; ++i) {
        float r = sqrt((float(i) + 0.5) / 24.0);
        float w = exp(-3.0 * r * r);
        glow += bright(uv + direction(float(i) * kGoldenAngle) * r * p.a.x * px) * w;
        gw += w;
    }
    glow /= gw;
    c *= vec3(1.0, 1.0, 1.035);
    c = mix(vec3(luma(c)), c, 0.80);
    c = clamp(c, 0.0, 1.0) * 0.975 + 0.016;
    c += glow * vec3(1.0, 0.97, 0.90) * p.b.x;
    frag = vec4(clamp(c, 0.0, 1.0), c4.a);
}
)";

// The binding numbers here must match the images bound for each pass.
std::vector<EffectShaderSource> make_sources() {
    return {
        {"post.vert", true, kPostVert},
        {"vignette.frag", false, kVignette},
        {"ulv.frag", false, scene_shader(sampler(0, "scene") + sampler(1, "depth_tex"), kUlv)},
        {"gi.frag", false, scene_shader(sampler(0, "scene") + sampler(1, "depth_tex"), kGi)},
        {"gi_apply.frag", false,
         scene_shader(sampler(0, "gi_tex") + sampler(1, "depth_tex") + sampler(2, "scene"), kGiApply)},
        {"ao.frag", false, scene_shader(sampler(0, "depth_tex"), kAo)},
        {"ao_apply.frag", false, scene_shader(sampler(0, "ao_tex") + sampler(1, "depth_tex"), kAoApply)},
        {"focus.frag", false, scene_shader(sampler(0, "depth_tex"), kFocus)},
        {"dof.frag", false,
         scene_shader(sampler(0, "scene") + sampler(1, "depth_tex") + sampler(2, "focus_tex"), kDof)},
    };
}

}  // namespace

const std::vector<EffectShaderSource>& effect_shader_sources() {
    // Built on the first call and never changed, so pointers from find_effect_shader stay valid
    // until the program's static objects are destroyed.
    static const std::vector<EffectShaderSource> sources = make_sources();
    return sources;
}

const EffectShaderSource* find_effect_shader(const std::string& name) {
    for (const EffectShaderSource& s : effect_shader_sources())
        if (name == s.name) return &s;
    return nullptr;
}

std::vector<EffectShaderSpirv> compile_effect_sources(const std::vector<EffectShaderSource>& sources) {
    std::vector<EffectShaderSpirv> out;
    out.reserve(sources.size());
    for (const EffectShaderSource& s : sources) {
        // An entry is added even when compiling fails, so indices match those of sources.
        EffectShaderSpirv& e = out.emplace_back();
        e.name = s.name;
        e.vertex = s.vertex;
        std::string message;
        // The stage argument is 0 for a vertex shader and 1 for a fragment shader.
        e.words = latte::compile_glsl_to_spirv(s.glsl, s.vertex ? 0 : 1, s.name, true, &message);
        if (e.words.empty()) e.error = std::string(s.name) + ": " + message;
    }
    return out;
}

}  // namespace tnrx::gfx
