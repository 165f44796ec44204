// Guest threads read the pad and leave requests while the host main thread handles events
// and edits bindings: everything goes through the one input mutex (run under
// ThreadSanitizer as well).

#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/sdl_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tnrx::input {
namespace {

using namespace test;

// The guests and the main thread share only the process-wide input state. Thread timing decides
// most values here, so the loops assert just a bound, and exact checks wait until the guests have
// been joined.
TEST(InputConcurrency, GuestReadsWhileTheMainThreadHandlesEvents) {
    TempFolder dir;
    testing::internal::CaptureStdout();
    load_input_config(dir.path(), false);
    testing::internal::GetCapturedStdout();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> guests;
    for (int t = 0; t < 2; ++t) {
        guests.emplace_back([&] {
            float x, y;
            while (!stop.load()) {
                const PadSnapshot s = read_pad_snapshot();
                EXPECT_LE(s.left_y, 1.0f);
                inject_game_buttons(0x0004);
                pointer_position(x, y);
                take_pointer_clicks();
                request_rumble(0.5f, 10);
                set_pointer_wanted(true);
                reads.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        handle_input_event(key(SDL_SCANCODE_W, (i & 1) == 0));
        handle_input_event(wheel(1));
        // Opens the menu at i = 0, 200, 400 and closes it at 100, 300, 500, so the guests read
        // under both states. The last switch, at 1900, closes it.
        if (i % 100 == 0) set_menu_open((i / 100) % 2 == 0);
        if (i % 250 == 0) {
            bind_from_event("a", false, key(SDL_SCANCODE_G, true));
            key_bindings_text("a");
            set_input_options({true, 0.1f, (i / 250) % 2 == 0});
            repeat_game_buttons(0x8000, 10);
        }
    }
    while (reads.load() < 100) std::this_thread::yield();
    // Set only after 100 guest rounds, so the guests have run even if the main loop finished
    // first.
    stop = true;
    for (auto& t : guests) t.join();
    set_menu_open(false);
    // Each guest injects after its read, so the last read of all is followed by an injection still
    // waiting here. The mask ignores other bits, such as the repeated 0x8000.
    EXPECT_EQ(read_pad_snapshot().buttons & 0x0004u, 0x0004u);  // the last injection is delivered
}

}  // namespace
}  // namespace tnrx::input
