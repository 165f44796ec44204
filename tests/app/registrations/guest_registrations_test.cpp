/*
 * Checks the table of start-up registrations, first as data and then by running it. The rows must
 * keep the fixed order and be complete; run against real guest memory and a temporary folder, they
 * must leave handlers in the registry, hooks at guest addresses and a mounted title file system.
 * The last tests cover the handlers given to imported static initialisers. The handler registry
 * and hle_state are global, so memory, title and main thread are put in place before the rows run.
 */
#include "app/registrations/guest_registrations.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/common/hle_trivial.h"
#include "game/title.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "app/startup/guest_image.h"
#include "tests/fixtures/temp_folder.h"

using namespace tnrx;

using namespace tnrx::app;

namespace {

// The start-up's order of registrations and patches; a row of this build must stand at
// its own step with its own call.
const char* const kStartupOrder[] = {
    "register_coreinit_misc",     "register_coreinit_mem",   "register_coreinit_sync",
    "register_coreinit_time",     "register_nn_act",         "open_title_fs",
    "register_coreinit_fs",       "register_nn_save",        "register_uc_mcp",
    "register_coreinit_thread",   "register_pad_input",      "register_osdynload",
    "register_erreula_swkbd",     "register_offline_stubs",  "install_boot_notice_skip",
    "install_effect_toggles",     "install_swap_wait_skip",  "install_camera_fixes",
    "install_position_step_fix",  "install_forced_word_fix", "install_play_log",
    "install_text_trace",         "install_monster_hp",      "install_repeat_trigger",
    "install_item_sets",          "register_menu_mouse",     "set_capture_callback",
    "register_coreinit_im_alarm", "register_h264",
};

// Steps count from 1 and the name table from 0, so step 6 must be open_title_fs at index 5.
// Starting from 0 and demanding a strict rise rules out both swapped and repeated steps.
TEST(GuestRegistrations, RowsFollowTheStartupOrder) {
    int previous = 0;
    for (const GuestRegistration& row : guest_registrations()) {
        // These two bounds stop the test at once, because the step indexes the 29 names below and
        // 0 or 30 would read outside them.
        ASSERT_GE(row.step, 1);
        ASSERT_LE(row.step, 29);
        EXPECT_GT(row.step, previous) << row.call;
        EXPECT_STREQ(row.call, kStartupOrder[row.step - 1]) << "step " << row.step;
        previous = row.step;
    }
    // The modules this build has.
    std::vector<std::string> present;
    // Held as strings so that the search below compares text; comparing the rows' char pointers
    // would depend on where the literals lie.
    for (const GuestRegistration& row : guest_registrations()) present.emplace_back(row.call);
    // The loop above accepts gaps, since a missing row still leaves the steps rising. This list
    // catches a row that has dropped out, so a new or removed registration has to be entered here
    // as well as in the order table.
    for (const char* call : {"register_coreinit_misc",
                             "register_coreinit_mem",
                             "register_coreinit_sync",
                             "register_coreinit_time",
                             "register_nn_act",
                             "open_title_fs",
                             "register_coreinit_fs",
                             "register_nn_save",
                             "register_uc_mcp",
                             "register_coreinit_thread",
                             "register_pad_input",
                             "register_osdynload",
                             "register_erreula_swkbd",
                             "register_offline_stubs",
                             "install_boot_notice_skip",
                             "install_effect_toggles",
                             "install_swap_wait_skip",
                             "install_camera_fixes",
                             "install_position_step_fix",
                             "install_forced_word_fix",
                             "install_play_log",
                             "install_text_trace",
                             "install_monster_hp",
                             "install_repeat_trigger",
                             "install_item_sets",
                             "register_menu_mouse",
                             "set_capture_callback",
                             "register_coreinit_im_alarm",
                             "register_h264"}) {
        EXPECT_NE(std::find(present.begin(), present.end(), call), present.end()) << call;
    }
}

TEST(GuestRegistrations, RunningTheRowsRegistersTheModulesAndTheTitleFileSystem) {
    GuestMemory memory;
    // Stops the test on failure, since the thread block and the registrations below need the
    // committed regions.
    ASSERT_TRUE(commit_fixed_regions(memory, tnrx::game::kTitle));
    hle_state()->memory = &memory;
    hle_state()->title = tnrx::game::kTitle;
    hle_state()->main_thread = memory.alloc_hle_object(kOsThreadBlockSize, 8);
    TempFolder tmp;
    const tnrx::boot::AppPaths paths(tmp / "bin/vanteo", tmp / "data");
    const tnrx::boot::Settings settings;
    const tnrx::fs::GameImage game;
    // Starts without mounts and is handed over through the links; the rows fill this very object,
    // which the checks below read.
    tnrx::fs::OverlayFs title_fs;
    StartupLinks links{paths, settings, game, title_fs, true};
    // What killed rewrites left is gone once the title's file system is up.
    const char* const leftovers[] = {"data/.config.ini.saving-000001", "data/save/80000001/quest1.tmp4194305",
                                     "data/cache/pipeline_cache.tmp",
                                     "data/cache/shaders/.version.txt.saving-000001"};
    // Written before the run, or the checks for their absence would pass without anything being
    // deleted. They lie at different depths: the data folder itself, a save subfolder, the cache
    // and its shaders folder.
    for (const char* leftover : leftovers) tmp.write(leftover, "x");
    run_guest_registrations(links);
    for (const char* leftover : leftovers) EXPECT_FALSE(std::filesystem::exists(tmp / leftover)) << leftover;
    EXPECT_EQ(hle_state()->title_fs, &title_fs);
    // Asserted first because the next line dereferences the result, which is empty for a path that
    // does not resolve.
    ASSERT_TRUE(title_fs.resolve("/vol/save/x"));
    EXPECT_EQ(title_fs.resolve("/vol/save/x")->first->host_folder, tmp / "data/save");
    // A sample across the modules, not the full list. Keys are the module name without .rpl, a dot
    // and the exported name, which stays mangled for C++ functions; a changed spelling on either
    // side makes the lookup return null.
    for (const char* name :
         {"coreinit.exit", "coreinit.MEMAllocFromExpHeapEx", "coreinit.OSLockMutex", "coreinit.OSReport",
          "coreinit.OSCreateThread", "coreinit.FSOpenFile", "nn_save.SAVEOpenFile",
          "proc_ui.ProcUIProcessMessages", "nn_act.GetPersistentId__Q2_2nn3actFv", "coreinit.UCReadSysConfig",
          "coreinit.OSDynLoad_FindExport", "dmae.DMAECopyMem", "coreinit.OSSetAlarm", "h264.H264DECExecute",
          "vpad.VPADRead", "padscore.KPADReadEx", "swkbd.SwkbdCalc__3RplFRCQ3_2nn5swkbd14ControllerInfo",
          "erreula.ErrEulaDrawTV__3RplFv"}) {
        EXPECT_NE(find_hle(name), nullptr) << name;
    }
    // The unconditional game patches are hooked; the play log and the text trace need
    // their variables.
    for (uint32_t address :
         {0x027695A0u, 0x02A7830Cu, 0x02BBFD3Cu, 0x0227FFC0u, 0x028ABC3Cu, 0x028B0F70u, 0x0259FB84u,
          0x020ECA2Cu, 0x020E0CFCu, 0x021F0E7Cu, 0x026A6B80u, 0x02687D38u, 0x02AE1E40u}) {
        // An empty slot loads as null, so this proves that some hook is installed at the address,
        // not which one.
        EXPECT_NE(hook_slot(address)->load(), nullptr) << std::hex << address;
    }
}

TEST(StaticInitialisers, HandlerNameDropsAFinalRplWhenSomethingPrecedesIt) {
    struct Case {
        const char* module;
        const char* expected;
    };
    // Only an exact lower-case .rpl at the end is dropped, and only if a name remains: a.rpl
    // becomes a, while .rpl alone and nn_uds.RPL stay whole. An empty module still gets the dot.
    const Case cases[] = {
        {"coreinit.rpl", "coreinit.__sti___x"},
        {"coreinit", "coreinit.__sti___x"},
        {"a.rpl", "a.__sti___x"},
        {".rpl", ".rpl.__sti___x"},
        {"nn_uds.RPL", "nn_uds.RPL.__sti___x"},
        {"", ".__sti___x"},
    };
    for (const Case& c : cases) {
        RplImport import{c.module, "__sti___x", false, 0};
        EXPECT_EQ(import_handler_name(import), c.expected) << c.module;
    }
}

// Stands for a handler registered earlier. It only has to differ from hle_nop by address; no test
// here calls it.
void marker(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0xBAD; }

TEST(StaticInitialisers, FunctionImportsGetTheDoNothingHandlerOverEarlierOnes) {
    // Registered first under the key that coreinit.rpl and __sti___taken produce, so the call
    // below has something to replace.
    register_hle("coreinit.__sti___taken", marker);
    // The third field separates data imports from functions. The rows vary one condition at a
    // time: a name already taken, a plain function, a data import, the prefix not at the start of
    // the name, and a module called just .rpl.
    register_static_initialisers({
        {"coreinit.rpl", "__sti___taken", false, 0xC0006000},
        {"nn_uds", "__sti___11_uds_Api_cpp_f5d9abb2", false, 0xC000B5D8},
        {"coreinit", "__sti___data", true, 0xC0007000},
        {"coreinit", "not__sti__", false, 0xC0006008},
        {".rpl", "__sti__a", false, 0xC0006010},
    });
    EXPECT_EQ(find_hle("coreinit.__sti___taken"), tnrx::os::hle_nop);
    EXPECT_EQ(find_hle("nn_uds.__sti___11_uds_Api_cpp_f5d9abb2"), tnrx::os::hle_nop);
    EXPECT_EQ(find_hle(".rpl.__sti__a"), tnrx::os::hle_nop);
    // A data import gets no handler despite its matching name, and not__sti__ gets none because
    // the prefix must open the name.
    EXPECT_EQ(find_hle("coreinit.__sti___data"), nullptr);
    EXPECT_EQ(find_hle("coreinit.not__sti__"), nullptr);
}

}  // namespace
