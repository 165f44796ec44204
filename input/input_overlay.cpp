/*
 * Applies the wishes other threads left in the input state, since SDL's window calls belong on the
 * main thread. Each pass reads the window size, switches pointer mode, settles the cursor, then
 * handles text input, title and rumble. The mode switch precedes the cursor steps so that they see
 * the new mode in the same pass.
 */
#include "input/input_overlay.h"

#include "input/arrow_cursor.h"
#include "input/devices/devices.h"
#include "input/input_state.h"
#include "input/pad/rumble.h"
#include "input/text_entry.h"

namespace tnrx::input {
namespace {

bool has_focus(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

// A mouse button held across the switch is forgotten in both directions.
void forget_mouse_buttons(InputState& s) {
    // Relies on the mouse and wheel codes being consecutive, 1000 to 1006; a new mouse code must
    // stay inside this range.
    for (int code = kMouseLeft; code <= kWheelDown; ++code) {
        s.held_codes.erase(code);
        s.wheel_pulses.erase(code);
    }
    s.pointer_buttons.clear();
    s.pending_clicks = 0;
}

void enter_pointer_mode(InputState& s) {
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    // The arrow is made for the window's height, so it is kept until that height changes.
    if (s.arrow_cursor == nullptr || s.arrow_cursor_height != h) {
        if (s.arrow_cursor != nullptr) SDL_FreeCursor(s.arrow_cursor);
        s.arrow_cursor = make_arrow_cursor(h);
        s.arrow_cursor_height = h;
    }
    // Read first, because `set_relative_mouse` clears the flag that tells whether to capture again
    // on leaving.
    const bool was_relative = s.relative_mouse;
    s.restore_relative = was_relative;
    set_relative_mouse(false);
    if (was_relative) {
        SDL_GetWindowSize(s.window, &w, &h);
        SDL_WarpMouseInWindow(s.window, int(w * 0.5), int(h * 0.5));
    }
}

void leave_pointer_mode(InputState& s) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    // The mouse is captured again only with the focus; otherwise it stays free until a click
    // captures it.
    if (s.restore_relative && has_focus(s.window)) set_relative_mouse(true);
}

void switch_pointer_mode(InputState& s) {
    // A wish made while the menu or text entry is open is not lost: the two flags still differ on
    // a later pass.
    if (s.window == nullptr || s.pointer_wanted == s.pointer_mode || s.menu_open || s.text_active) return;
    s.pointer_mode = s.pointer_wanted;
    forget_mouse_buttons(s);
    if (s.pointer_mode) {
        enter_pointer_mode(s);
    } else {
        leave_pointer_mode(s);
    }
}

// `cursor_hidden` remembers what was last asked of SDL, so it is called only on a change. During
// play the cursor hides while the window has the focus.
void system_cursor(InputState& s) {
    if (s.window == nullptr || s.pointer_mode || s.menu_open || s.text_active || s.mouse_released) {
        if (s.cursor_hidden) {
            SDL_ShowCursor(SDL_ENABLE);
            s.cursor_hidden = false;
        }
        return;
    }
    const bool focused = has_focus(s.window);
    if (s.cursor_hidden != focused) {
        SDL_ShowCursor(focused ? SDL_DISABLE : SDL_ENABLE);
        s.cursor_hidden = focused;
    }
}

void text_input_and_title(InputState& s) {
    if (s.start_text_input) {
        s.start_text_input = false;
        SDL_StartTextInput();
        s.title_dirty = true;
    }
    bool rebuild = s.title_dirty;
    // A start and a stop waiting together run in that order, so text input ends up off.
    if (s.stop_text_input) {
        s.stop_text_input = false;
        SDL_StopTextInput();
        rebuild = true;
    }
    if (rebuild) {
        s.title_dirty = false;
        SDL_SetWindowTitle(s.window, build_window_title().c_str());
    }
}

}  // namespace

void update_input_overlay() {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    if (s.window != nullptr) SDL_GetWindowSize(s.window, &s.window_width, &s.window_height);
    switch_pointer_mode(s);
    system_cursor(s);
    // Checked each pass, so the arrow returns if something else has set another cursor.
    if (s.window != nullptr && s.pointer_mode && !s.menu_open && s.arrow_cursor != nullptr &&
        SDL_GetCursor() != s.arrow_cursor) {
        SDL_SetCursor(s.arrow_cursor);
    }
    if (s.window != nullptr) text_input_and_title(s);
    apply_rumble_request();
}

}  // namespace tnrx::input
