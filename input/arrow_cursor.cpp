/*
 * Draws an arrow pointer into an RGBA buffer and turns it into an SDL cursor. A seven-point
 * outline is scaled from the window height, and each pixel gets its signed distance to that
 * outline. The distance decides how much of the shadow, border, rim and fill covers the pixel, and
 * the layers are blended in that order. The finished picture is then copied into an SDL surface
 * from which the cursor is made.
 */
#include "input/arrow_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tnrx::input {
namespace {

struct Point {
    float x, y;
};

// The outline's vertices in units of the cursor size (tip first).
constexpr Point kOutline[7] = {{0, 0},         {0, 0.80f},     {0.20f, 0.63f}, {0.33f, 0.93f},
                               {0.46f, 0.87f}, {0.33f, 0.58f}, {0.58f, 0.58f}};

struct Polygon {
    Point v[7];

    // Projects q onto each edge, clamps the position to the edge's ends and keeps the shortest
    // distance. Neighbouring vertices must differ, or the squared length in the divisor is zero.
    float distance(Point q) const {
        float best = INFINITY;
        for (int k = 0; k < 7; ++k) {
            const Point a = v[k], b = v[(k + 1) % 7];
            const float ex = b.x - a.x, ey = b.y - a.y;
            float u = ((q.x - a.x) * ex + (q.y - a.y) * ey) / (ex * ex + ey * ey);
            u = std::clamp(u, 0.0f, 1.0f);
            best = std::min(best, std::hypot(q.x - (a.x + u * ex), q.y - (a.y + u * ey)));
        }
        return best;
    }
    // Counts the edges crossed by a ray going right from q; an odd count means inside. The
    // half-open test on y counts a shared vertex once and skips level edges, which would otherwise
    // divide by zero.
    bool inside(Point q) const {
        int crossings = 0;
        for (int k = 0; k < 7; ++k) {
            const Point a = v[k], b = v[(k + 1) % 7];
            if ((q.y < b.y) != (q.y < a.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y))
                ++crossings;
        }
        return crossings % 2 == 1;
    }
    float signed_distance(Point q) const { return inside(q) ? -distance(q) : distance(q); }
};

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;

    // Straight-alpha "over" of a layer with coverage c and colour (kr, kg, kb).
    void put(float c, float kr, float kg, float kb) {
        // Putting coverage 0.5 of red 0.23 over black with alpha 0.35 gives alpha 0.675 and red
        // 0.115 / 0.675, about 0.17. The check below avoids dividing by zero where nothing is
        // covered.
        const float na = a * (1 - c) + c;
        if (na <= 0) return;
        r = (c * kr + (1 - c) * a * r) / na;
        g = (c * kg + (1 - c) * a * g) / na;
        b = (c * kb + (1 - c) * a * b) / na;
        a = na;
    }
};

uint8_t byte_of(float v) {
    const float scaled = std::trunc(v * 255.0f + 0.5f);
    return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

ArrowImage draw_arrow_cursor(int window_height) {
    // A window height of 1080 gives 32, 720 gives 21 and 2160 gives 64; heights under 675 stay at
    // 20. At 32 the margin m is about 2.67, which makes the image 26 by 39 with its hot spot at
    // (2, 2).
    const int size = std::clamp(window_height * 32 / 1080, 20, 96);
    const float s = float(size);
    const float m = std::max(s / 12, 2.0f);
    const float wo = std::max(s / 14, 1.5f);
    const float wi = std::max(s / 24, 1.0f);
    const float o = std::max(s * 0.0625f, 1.0f);

    ArrowImage image;
    image.width = int(std::trunc(0.6f * s + 2 * m)) + 2;
    image.height = int(std::trunc(2 * m + s)) + 2;
    image.hot_x = image.hot_y = int(std::trunc(m));
    image.rgba.assign(size_t(image.width) * size_t(image.height) * 4, 0);

    Polygon poly;
    for (int k = 0; k < 7; ++k) poly.v[k] = {m + s * kOutline[k].x, m + 0.95f * s * kOutline[k].y};

    for (int j = 0; j < image.height; ++j) {
        for (int i = 0; i < image.width; ++i) {
            const Point p{float(i) + 0.5f, float(j) + 0.5f};
            const float d = poly.signed_distance(p);
            // Sampling the outline at a point shifted back by o is the same as moving the shape
            // right and down by o.
            const float ds = poly.signed_distance({p.x - o, p.y - o});
            const float t = clamp01((p.y - m) / s);
            Pixel px;
            // Coverage falls from 1 to 0 over one pixel around the chosen distance, which smooths
            // the edge. Alpha can be set directly because the pixel is still empty.
            px.a = 0.35f * clamp01(wo + 0.5f - ds);  // the shadow, black
            px.put(clamp01(wo + 0.5f - d), 0.23f, 0.14f, 0.06f);
            // Each layer starts further inside and covers the one before, so the order must hold.
            // At size 32 the rim begins about 0.34 pixels inside the outline and the fill about
            // 1.68.
            px.put(clamp01(0.5f - (d + 0.15f * wo)), 0.78f, 0.60f, 0.24f);
            px.put(clamp01(0.5f - (d + 0.15f * wo + wi)), 0.95f - 0.10f * t, 0.90f - 0.15f * t,
                   0.77f - 0.24f * t);
            uint8_t* out = &image.rgba[(size_t(j) * size_t(image.width) + size_t(i)) * 4];
            out[0] = byte_of(px.r);
            out[1] = byte_of(px.g);
            out[2] = byte_of(px.b);
            out[3] = byte_of(px.a);
        }
    }
    return image;
}

SDL_Cursor* make_arrow_cursor(int window_height) {
    const ArrowImage image = draw_arrow_cursor(window_height);
    // ABGR8888 keeps red, green, blue, alpha in that byte order in memory.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) return nullptr;
    SDL_LockSurface(surface);
    // Rows are copied one at a time because the surface's pitch may be larger than four bytes
    // times the width.
    for (int j = 0; j < image.height; ++j) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(j) * size_t(surface->pitch),
                    &image.rgba[size_t(j) * size_t(image.width) * 4], size_t(image.width) * 4);
    }
    SDL_UnlockSurface(surface);
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hot_x, image.hot_y);
    SDL_FreeSurface(surface);
    return cursor;
}

}  // namespace tnrx::input
