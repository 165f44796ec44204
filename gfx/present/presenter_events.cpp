// Window events, the overlay and capture requests, and the game-picture clock.
#include <SDL.h>

#include <algorithm>

#include "gfx/present/gamepad_view.h"
#include "gfx/present/presenter.h"
#include "gfx/present/presenter_state.h"
#include "gfx/present/sdl_window.h"
#include "input/bindings/program_keys.h"

namespace tnrx::gfx {
namespace {

// The minimum size is a hint to the window manager: with none (a bare X server) or one that
// ignores it, a drag still makes the window smaller than the launcher lays out in. Such a
// window is put back at the smallest size, once for each size it was given: a window
// manager that gives the same size again insists, and is not fought. The put-back's own
// size event is no new size; any other size that fits forgets the one put back from.
void keep_minimum_size(PresenterState& s, int width, int height) {
    if (s.fullscreen_mode != 0) return;
    if (width >= kMinimumWindowWidth && height >= kMinimumWindowHeight) {
        if (width == s.put_back_width && height == s.put_back_height) return;
        s.shrunk_width = s.shrunk_height = 0;
        s.put_back_width = s.put_back_height = 0;
        return;
    }
    if (width == s.shrunk_width && height == s.shrunk_height) return;
    s.shrunk_width = width;
    s.shrunk_height = height;
    s.put_back_width = std::max(width, kMinimumWindowWidth);
    s.put_back_height = std::max(height, kMinimumWindowHeight);
    SDL_SetWindowSize(s.window, s.put_back_width, s.put_back_height);
}

}  // namespace

bool Presenter::pump_events() {
    PresenterState& s = *impl;
    if (!s.window) return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event_hook) event_hook(event);
        switch (event.type) {
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;
                // By symbol, as the bindings' capture refuses them.
                const tnrx::input::ProgramKey key = tnrx::input::program_key(event.key.keysym.sym);
                if (key == tnrx::input::ProgramKey::gamepad_view) {
                    gx2_cycle_gamepad_view();
                } else if (key == tnrx::input::ProgramKey::fullscreen) {
                    set_fullscreen_mode(s.fullscreen_mode == 0 ? static_cast<int>(s.last_fullscreen_mode)
                                                               : 0);
                }
                break;
            }
            case SDL_WINDOWEVENT:
                // SDL2 reports a change of the window's pixel size with its size change.
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    {
                        std::lock_guard lock(s.mutex);
                        s.swapchain_dirty = true;
                    }
                    keep_minimum_size(s, event.window.data1, event.window.data2);
                } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    return false;
                }
                break;
            case SDL_QUIT: return false;
            default: break;
        }
    }
    recheck_surface_size();
    return true;
}

void Presenter::set_overlay_renderer(OverlayRenderer callback) {
    std::lock_guard lock(impl->mutex);
    impl->overlay = std::move(callback);
}

void Presenter::request_swapchain_rebuild() {
    std::lock_guard lock(impl->mutex);
    impl->swapchain_dirty = true;
}

bool Presenter::game_picture_shown_within(int ms) const {
    return steady_ms() - impl->last_game_picture_ms.load() < ms;
}

void Presenter::request_capture(const std::string& path) {
    std::lock_guard lock(impl->mutex);
    impl->capture_path = path;
}

}  // namespace tnrx::gfx
