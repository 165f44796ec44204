// The menu layout table: one row per game screen the menu frame drives from data alone
// (clickable rectangles in 1920x1080 space, where the cursor lives, how moves are pressed),
// the separate message-box row, the grid hit test of the per-screen handlers, the single
// place a table screen's press is logged and issued, and the game's cursor feedback call.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/guest_context.h"

namespace tnrx::game {

struct MenuRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Bounds included; a NaN coordinate is never inside.
    bool contains(float px, float py) const { return x0 <= px && px <= x1 && y0 <= py && py <= y1; }
};

enum class ScreenKind : int32_t {
    start_state = 0,
    options_page = 1,
    creation_list = 2,
    creation_page = 3,
    creation_mode = 4,
    field_menu = 5,
    field_submenu = 6,
    tracked_menu = 7,
};

struct MenuCell {
    int32_t row = 0, column = 0;
};

struct MenuScreen {
    const char* name = "";
    ScreenKind kind = ScreenKind::start_state;
    int32_t id = 0;
    int32_t cursor_offset = 0;
    int32_t cursor_width = 4;
    uint8_t horizontal = 0;
    uint8_t confirm_on_click = 1;
    std::vector<MenuRect> rects;
    float bar_x0 = 0, bar_x1 = 0;
    int32_t levels_offset = 0;
    float level_base = 0, level_step = 0;
    int32_t level_max = 0;
    int32_t key_offset = 0;
    int32_t key_value = 0;
    uint8_t use_menu_object = 0;
    std::vector<int32_t> cursor_map;
    std::vector<MenuCell> cells;
    int32_t step_rect = -1;
    int32_t cursor_modulus = 0;
    std::vector<MenuRect> tabs;
    int32_t tab_offset = 0;
    int32_t count_offset = 0;
    int32_t disabled_offset = 0;
    int32_t page_offset = 0;
};

// The 37 rows in recognition order; built on first use (thread-safe), never changed.
const std::vector<MenuScreen>& menu_screens();
// The message box's row, outside the table.
extern const MenuScreen message_box_screen;

struct GridSpec {
    float x0 = 0, y0 = 0, dx = 0, dy = 0, half_w = 0, half_h = 0;
    int32_t cols = 0, rows = 0;
};

struct GridHit {
    int32_t index = -1;
    bool moved = false;
    bool clicked = false;
};

// The cell under the pointer (below count, else -1), whether the pointer moved since the
// caller's remembered position, and whether a pending click was taken over a cell. Takes
// every pending click when the pointer has a position.
GridHit hit_test_grid(const GridSpec& grid, int32_t count, float& last_x, float& last_y);

// Prints the tap probe line (TNRX_MENU_PROBE), presses the buttons, sets the cooldown to 5.
// Only while the input layer's press function is set.
void log_menu_tap(const MenuScreen& row, int32_t cursor, uint32_t buttons);

// The game's cursor feedback for the current guest thread; the context is left unchanged.
void play_cursor_sound(GuestContext* ctx, uint8_t* mem);

}  // namespace tnrx::game
