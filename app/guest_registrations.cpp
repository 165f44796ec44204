/*
 * Sets up the HLE handlers the guest will call, from one constant table whose rows run top to
 * bottom on a shared StartupLinks. Most rows only call a module's register function; the title
 * file system row instead opens links.title_fs and publishes it in the HLE state, ahead of the
 * file and save registrations. Static initialisers come from the executable's import list, not the
 * table, and are keyed by the same "module.name" text that import_handler_name builds.
 */
#include "app/guest_registrations.h"

#include "app/entry_callbacks.h"
#include "os/coreinit_mem.h"
#include "os/coreinit_misc.h"
#include "os/coreinit_sync.h"
#include "os/coreinit_thread.h"
#include "os/coreinit_time.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/nn_save.h"
#include "os/h264/h264_decoder.h"
#include "os/hle_trivial.h"
#include "os/system/coreinit_im_alarm.h"
#include "os/system/nn_act.h"
#include "os/system/offline_stubs.h"
#include "os/system/osdynload.h"
#include "os/system/uc_mcp.h"
#include "runtime/hle_registry.h"
#include "runtime/hle_state.h"

namespace tnrx::app {
namespace {

void title_file_system(StartupLinks& links) {
    open_title_fs(links.game, links.title_fs, tnrx::boot::save_folder_path(links.paths));
    // Only the address is stored, so the object behind links.title_fs must outlive every use
    // through hle_state().
    hle_state()->title_fs = &links.title_fs;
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
    {12, "register_osdynload", [](StartupLinks&) { tnrx::os::register_osdynload(); }},
    {14, "register_offline_stubs", [](StartupLinks&) { tnrx::os::register_offline_stubs(); }},
    {28, "register_coreinit_im_alarm", [](StartupLinks&) { tnrx::os::register_coreinit_im_alarm(); }},
    {29, "register_h264", [](StartupLinks&) { tnrx::os::register_h264(); }},
};

}  // namespace

std::span<const GuestRegistration> guest_registrations() { return kRegistrations; }

void run_guest_registrations(StartupLinks& links) {
    // Array position alone decides the order: step is not read here, so a new row must be placed
    // by hand.
    for (const GuestRegistration& row : kRegistrations) row.run(links);
}

std::string import_handler_name(const RplImport& import) {
    std::string module(import.module);
    // "coreinit.rpl" has 12 characters and is cut to 8, "coreinit"; a bare ".rpl" has 4, fails the
    // size test and stays whole. The test also keeps size() - 4 from wrapping.
    if (module.size() >= 5 && module.compare(module.size() - 4, 4, ".rpl") == 0) {
        module.resize(module.size() - 4);
    }
    return module + "." + std::string(import.name);
}

void register_static_initialisers(const std::vector<RplImport>& imports) {
    for (const RplImport& import : imports) {
        // A name shorter than seven characters yields a shorter substr, which cannot match.
        if (import.is_data || import.name.substr(0, 7) != "__sti__") continue;
        register_hle(import_handler_name(import).c_str(), tnrx::os::hle_nop);
    }
}

}  // namespace tnrx::app
