// The status line under the title's menu: what is known of the dump, the progress of the
// shader preparation or of the game's start, and the build id. Each text is left out
// where it would meet the open page's panel. Host main thread, inside the GUI frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/launcher/frame_layout.h"
#include "boot/ui/ui_fonts.h"

namespace tnrx::boot {

struct StatusView {
    const ui::UiFonts* fonts = nullptr;
    float width = 0, height = 0, scale = 1;
    float margin = 0, status_y = 0, hint_y = 0, content_bottom = 0;
    int64_t opened_ns = 0;  // the spinner turns from it
    LayoutRect panel;
    bool has_game = false;
    uint32_t update_version = 0;
    bool shaders_refused = false;  // the last shader job wrote none
    // The last choice held no game, and the game taken before is still the one set up.
    bool earlier_game_kept = false;
    bool dialog_open = false;
    // The paths validated for the game (named on the command line, in config.ini or chosen).
    const std::vector<std::filesystem::path>* game_paths = nullptr;
    const std::string* error_text = nullptr;
    // The shader job's progress while it runs, else the pipelines' until the game's entry.
    bool job_running = false;
    int64_t job_done = 0, job_total = 0;
    uint64_t pipelines_done = 0, pipelines_total = 0;
    bool game_entered = false;
};

// Said of the game taken before when a later choice held none.
inline constexpr const char* kEarlierGameKept = "The earlier game is still the one set up.";

// The status text: the game's readiness (or that a later choice left the earlier game set
// up), the open dialog, the paths examined when none of them held a game, or that no game
// was chosen.
std::string game_status_text(const StatusView& view);
// Draws the texts and records where they stand in layout.
void game_status_line(const StatusView& view, FrameLayout& layout);
// "Vanteo <build id>".
const char* build_id();

}  // namespace tnrx::boot
