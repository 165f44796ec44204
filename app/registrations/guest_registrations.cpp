/*
 * Fills the HLE registry, opens the title file system and installs the game patches by walking one
 * table of rows. The rows take paths, settings and the game image from StartupLinks, and read
 * trace and guest memory from the global hle_state, which must therefore be set up before the
 * walk. The patches and the title file system are small named functions above the table; the plain
 * OS registrations are lambdas inside it. After the walk, register_static_initialisers derives
 * handler names from the executable's imports and registers a do-nothing handler for the static
 * initialisers.
 */
#include "app/registrations/guest_registrations.h"

#include <cstdio>
#include <utility>

#include "app/debug/read_watch.h"
#include "app/registrations/entry_callbacks.h"
#include "app/startup/leftover_sweep.h"
#include "boot/settings_table.h"
#include "game/boot/boot_notices.h"
#include "game/camera/camera_fixes.h"
#include "game/effects/effect_toggles.h"
#include "game/items/item_set_menu.h"
#include "game/menu/debug/frame_capture.h"
#include "game/menu/menu_mouse.h"
#include "game/play_log/play_log.h"
#include "game/text/text_overrides.h"
#include "game/tweaks/monster_hp.h"
#include "gfx/gx2/gx2.h"
#include "input/pad/pad.h"
#include "os/memory/coreinit_mem.h"
#include "os/misc/coreinit_misc.h"
#include "os/sync/coreinit_sync.h"
#include "os/thread/coreinit_thread.h"
#include "os/time/coreinit_time.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/nn_save.h"
#include "os/fs/save_file.h"
#include "os/h264/h264_decoder.h"
#include "os/common/hle_trivial.h"
#include "os/pad/pad_input.h"
#include "os/swkbd/swkbd.h"
#include "os/system/coreinit_im_alarm.h"
#include "os/system/nn_act.h"
#include "os/system/offline_stubs.h"
#include "os/system/osdynload.h"
#include "os/system/uc_mcp.h"
#include "os/thread/guest_exit.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::app {
namespace {

void title_file_system(StartupLinks& links) {
    const std::filesystem::path save_folder = tnrx::boot::save_folder_path(links.paths);
    // What a rewrite killed half-way left; the folder lock skips another run's writes.
    remove_start_leftovers(links.paths);
    // A failed save write is reported through the launcher's message queue; without a launcher the
    // callback drops the text.
    tnrx::os::set_save_write_failure_listener(launcher_message_callback());
    open_title_fs(links.game, links.title_fs, save_folder);
    // Only the address is stored, so the OverlayFs behind links.title_fs has to outlive every use
    // made through hle_state, not just this row.
    hle_state()->title_fs = &links.title_fs;
}

// With TNRX_TRACE, each game patch installer says when it runs.
void trace_patch(const char* installer) {
    // Called before the installer itself, so if an installer fails, the last line printed names
    // it.
    if (hle_state()->trace) std::printf("game patch: %s\n", installer);
}

void boot_notices(StartupLinks& links) {
    trace_patch("install_boot_notice_skip");
    tnrx::game::install_boot_notice_skip(links.settings.skip_boot_notices);
}
void effect_toggles(StartupLinks& links) {
    trace_patch("install_effect_toggles");
    // The patch takes its two switches from the live view of the settings, not from the start-up
    // settings directly.
    const tnrx::boot::LiveSettings live = tnrx::boot::live_settings(links.settings);
    tnrx::game::install_effect_toggles(live.bloom, live.game_depth_of_field);
}
void swap_wait(StartupLinks& links) {
    trace_patch("install_swap_wait_skip");
    // True for a windowed run, false for a headless one.
    tnrx::game::install_swap_wait_skip(!links.headless);
}
// The parameter is unnamed because nothing here reads it, but it must stay: the table holds
// function pointers of one signature, so each row's function takes a StartupLinks reference. The
// same goes for the other patches with an unnamed parameter.
void camera_fixes(StartupLinks&) {
    trace_patch("install_camera_fixes");
    tnrx::game::install_camera_fixes();
}
void position_step(StartupLinks&) {
    trace_patch("install_position_step_fix");
    tnrx::game::install_position_step_fix();
}
void forced_word(StartupLinks&) {
    trace_patch("install_forced_word_fix");
    tnrx::game::install_forced_word_fix();
}
void play_log(StartupLinks&) {
    trace_patch("install_play_log");
    // Arms the write watch on the player's position only with TNRX_PLAY_WATCH=1.
    GuestMemory* memory = hle_state()->memory;
    // The end of the process hands the log's last lines over and closes it.
    if (tnrx::game::install_play_log(memory ? play_watch_callback(memory->base)
                                            : std::function<void(uint32_t)>{}))
        tnrx::os::add_process_end_hook(tnrx::game::close_play_log);
}
void text_trace(StartupLinks&) {
    trace_patch("install_text_trace");
    tnrx::game::install_text_trace();
}
void monster_hp(StartupLinks&) {
    trace_patch("install_monster_hp");
    tnrx::game::install_monster_hp();
}
void repeat_trigger(StartupLinks&) {
    trace_patch("install_repeat_trigger");
    // The game side receives a callable, so the button code and the duration stay here beside the
    // input call.
    tnrx::game::install_repeat_trigger([] { tnrx::input::repeat_game_buttons(0x8000, 3000); });
}

void item_sets(StartupLinks& links) {
    trace_patch("install_item_sets");
    // Item sets get the user's folder within the save area, and report to the player through the
    // same message callback as failed save writes.
    tnrx::game::install_item_sets(tnrx::boot::save_user_folder(links.paths), launcher_message_callback());
}
void capture_callback(StartupLinks&) {
    trace_patch("set_capture_callback");
    tnrx::game::set_capture_callback([] { tnrx::gfx::gx2_dump_next_frame(); });
}

void menu_mouse(StartupLinks&) {
    trace_patch("register_menu_mouse");
    // Bundles four calls into the input code, so the menu code reaches the pointer only through
    // this object. The lambdas capture nothing and so hold no reference to this frame, which is
    // gone by the time the menu uses them. position returns its result twice over: a bool, and the
    // coordinates through x and y.
    tnrx::game::Pointer pointer;
    pointer.want_pointer = [](bool wanted) { tnrx::input::set_pointer_wanted(wanted); };
    pointer.position = [](float& x, float& y) { return tnrx::input::pointer_position(x, y); };
    pointer.take_clicks = [] { return tnrx::input::take_pointer_clicks(); };
    pointer.press_buttons = [](uint32_t bits) { tnrx::input::inject_game_buttons(bits); };
    tnrx::game::register_menu_mouse(std::move(pointer));
}

// Each module of a later build adds its row at its step.
const GuestRegistration kRegistrations[] = {
    {1, "register_coreinit_misc", [](StartupLinks&) { tnrx::os::register_coreinit_misc(); }},
    {2, "register_coreinit_mem", [](StartupLinks&) { tnrx::os::register_coreinit_mem(); }},
    {3, "register_coreinit_sync", [](StartupLinks&) { tnrx::os::register_coreinit_sync(); }},
    {4, "register_coreinit_time", [](StartupLinks&) { tnrx::os::register_coreinit_time(); }},
    {5, "register_nn_act", [](StartupLinks&) { tnrx::os::register_nn_act(); }},
    {6, "open_title_fs", title_file_system},
    {7, "register_coreinit_fs", [](StartupLinks&) { tnrx::os::register_coreinit_fs(); }},
    {8, "register_nn_save", [](StartupLinks&) { tnrx::os::register_nn_save(); }},
    {9, "register_uc_mcp", [](StartupLinks&) { tnrx::os::register_uc_mcp(); }},
    {10, "register_coreinit_thread", [](StartupLinks&) { tnrx::os::register_coreinit_thread(); }},
    {11, "register_pad_input", [](StartupLinks&) { tnrx::os::register_pad_input(); }},
    {12, "register_osdynload", [](StartupLinks&) { tnrx::os::register_osdynload(); }},
    {13, "register_erreula_swkbd", [](StartupLinks&) { tnrx::os::register_erreula_swkbd(); }},
    {14, "register_offline_stubs", [](StartupLinks&) { tnrx::os::register_offline_stubs(); }},
    {15, "install_boot_notice_skip", boot_notices},
    {16, "install_effect_toggles", effect_toggles},
    {17, "install_swap_wait_skip", swap_wait},
    {18, "install_camera_fixes", camera_fixes},
    {19, "install_position_step_fix", position_step},
    {20, "install_forced_word_fix", forced_word},
    {21, "install_play_log", play_log},
    {22, "install_text_trace", text_trace},
    {23, "install_monster_hp", monster_hp},
    {24, "install_repeat_trigger", repeat_trigger},
    {25, "install_item_sets", item_sets},
    {26, "register_menu_mouse", menu_mouse},
    {27, "set_capture_callback", capture_callback},
    {28, "register_coreinit_im_alarm", [](StartupLinks&) { tnrx::os::register_coreinit_im_alarm(); }},
    {29, "register_h264", [](StartupLinks&) { tnrx::os::register_h264(); }},
};

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const GuestRegistration> guest_registrations() { return kRegistrations; }

void run_guest_registrations(StartupLinks& links) {
    // Array position alone sets the order; step is not consulted. A new row must therefore be
    // placed at the right spot as well as numbered.
    for (const GuestRegistration& row : kRegistrations) row.run(links);
}

std::string import_handler_name(const RplImport& import) {
    std::string module(import.module);
    // Five characters is the shortest name with something before the suffix: "coreinit.rpl" has 12
    // and is cut to 8, giving "coreinit.OSReport" for an import OSReport, while a bare ".rpl"
    // stays whole. The comparison is case-sensitive, so ".RPL" is kept.
    if (module.size() >= 5 && module.compare(module.size() - 4, 4, ".rpl") == 0) {
        module.resize(module.size() - 4);
    }
    return module + "." + std::string(import.name);
}

void register_static_initialisers(const std::vector<RplImport>& imports) {
    for (const RplImport& import : imports) {
        // The prefix is seven characters long. For a shorter or empty name substr returns what
        // there is, which cannot match, so no length check is needed. Data imports are skipped
        // because a handler stands for a function.
        if (import.is_data || import.name.substr(0, 7) != "__sti__") continue;
        register_hle(import_handler_name(import).c_str(), tnrx::os::hle_nop);
    }
}

}  // namespace tnrx::app
