/*
 * Builds the callbacks that carry messages and progress to the launcher and main loop, and fills
 * the title file system. The progress callback keeps raw pointers, so its counters must outlive
 * it.
 */
#include "app/registrations/entry_callbacks.h"

#include "app/main_loop/current_launcher.h"
#include "fs/title_fs.h"

namespace tnrx::app {

std::function<void(const std::string&)> launcher_message_callback() {
    // The launcher is looked up at each call: it is set before guest threads start.
    return [](const std::string& text) {
        if (tnrx::boot::Launcher* launcher = current_launcher()) launcher->post_message(text);
    };
}

std::function<void(uint64_t, uint64_t)> pipeline_progress_callback(std::atomic<uint64_t>* done,
                                                                   std::atomic<uint64_t>* total) {
    return [done, total](uint64_t d, uint64_t t) {
        // The two stores are separate: after 0 of 0, a reader may briefly see 5 of 0 before 5 of
        // 10.
        done->exchange(d);
        total->exchange(t);
    };
}

void open_title_fs(const tnrx::fs::GameImage& game, tnrx::fs::OverlayFs& title_fs,
                   const std::filesystem::path& save_folder) {
    title_fs = tnrx::fs::make_title_fs(game.base.tree, game.update.tree, save_folder);
}

}  // namespace tnrx::app
