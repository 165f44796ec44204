#include "app/startup/guest_startup.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/debug/profiler.h"
#include "app/debug/read_watch.h"
#include "app/startup/guest_image.h"
#include "app/startup/guest_main_thread.h"
#include "app/startup/headless_open.h"
#include "app/registrations/guest_registrations.h"
#include "app/main_loop/host_main_loop.h"
#include "app/debug/import_trace.h"
#include "app/startup/input_startup.h"
#include "app/options/settings_env.h"
#include "fs/overlay_fs.h"
#include "game/title.h"
#include "gfx/gx2/gx2.h"
#include "os/audio/ax_output.h"
#include "os/thread/guest_thread_host.h"
#include "platform/thread_name.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"
#include "runtime/loader/guest_placement.h"
#include "runtime/loader/rpl_loader.h"
#include "platform/env_vars.h"

namespace stdfs = std::filesystem;

namespace tnrx::app {
namespace {

void default_texture_folder(const stdfs::path& data_dir) {
    if (tnrx::env::value(tnrx::env::Var::texture_dir)) return;
    const stdfs::path folder = data_dir / "texture_replacements";
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    setenv("TNRX_TEXTURE_DIR", folder.string().c_str(), 1);
}

void set_up_os_state(GuestMemory& memory, const TitleRecord& title) {
    HleOsState* os = hle_state();
    os->memory = &memory;
    os->title = title;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    os->exit_after_frames = exit_after_frames();
    os->trace = tnrx::env::on(tnrx::env::Var::trace);
    if (os->trace) install_import_trace();
}

// Windowed (no opening) the presenter is already open; headless its open, under way
// without a window, ends now, or the run goes on without a GPU.
void hand_over_presenter(const tnrx::boot::AppPaths& paths, tnrx::gfx::Presenter& presenter,
                         HeadlessOpen* opening) {
    HleOsState* os = hle_state();
    if (!opening) {
        os->presenter = &presenter;
        return;
    }
    if (opening->wait()) {
        std::printf("Vulkan device: %s (headless)\n", presenter.device_name().c_str());
        os->presenter = &presenter;
    } else {
        std::fprintf(stderr, "Vulkan init failed (%s): running without a GPU\n", presenter.error.c_str());
    }
    input_headless(paths);
}

}  // namespace

int run_game(const tnrx::boot::AppPaths& paths, const tnrx::fs::GameImage& game,
             const tnrx::boot::Settings& settings, const stdfs::path& shader_folder,
             tnrx::gfx::Presenter& presenter, HeadlessOpen* headless_open) {
    const bool headless = headless_open != nullptr;
    // Guest memory first, so that the sections inflate straight into their pages. Should
    // it fail, it is tried again and reported after the executable has loaded, as it
    // always was.
    const TitleRecord& title = tnrx::game::kTitle;
    std::unique_ptr<GuestMemory> memory_owner;
    try {
        memory_owner = std::make_unique<GuestMemory>();
    } catch (const std::exception&) {
    }
    std::string error;
    // The placer is a temporary: its helper threads are done when the load returns.
    const std::optional<RplModule> module = load_rpl(
        game.executable, &error, memory_owner ? guest_section_placer(*memory_owner) : SectionPlacer{});
    if (!module) {
        std::fprintf(stderr, "cannot load the executable: %s\n", error.c_str());
        return 1;
    }
    try {
        if (!memory_owner) memory_owner = std::make_unique<GuestMemory>();
        GuestMemory& memory = *memory_owner;
        install_guest_fault_handler();
        setup_read_watch(memory.base);
        std::printf("guest memory at %p\n", static_cast<void*>(memory.base));
        if (!map_executable_sections(memory, *module)) return 1;
        if (!commit_fixed_regions(memory, title)) return 1;

        // From here on the environment and stdout change: the driver's thread is done first.
        if (headless_open) headless_open->wait();
        set_up_os_state(memory, title);
        HleOsState* os = hle_state();
        set_thread_name("host main (window events)");
        start_profiler();
        os->main_thread = memory.alloc_hle_object(kOsThreadBlockSize, 8);

        tnrx::fs::OverlayFs title_fs;
        StartupLinks links{paths, settings, game, title_fs, headless};
        run_guest_registrations(links);
        register_static_initialisers(module->imports);

        write_fixed_guest_words(memory.base, title);
        GuestContext main_context = make_main_context(memory, title);
        apply_settings_env(settings, headless);
        default_texture_folder(paths.data_dir);
        if (!headless) presenter.request_swapchain_rebuild();
        os->data_dir = paths.data_dir;
        os->shader_dir = shader_folder;
        hand_over_presenter(paths, presenter, headless_open);
        tnrx::gfx::gx2_setup(*os);
        tnrx::os::init_ax_audio(os, !headless);

        GuestRunFlags flags;
        tnrx::os::HostThread guest_main;
        GuestMainLinks* main_links = make_guest_main_links(flags, main_context, memory, title.entry);
        if (!guest_main.start([main_links] { guest_main_thread(main_links); })) {
            delete main_links;
            std::fprintf(stderr, "cannot start the guest main thread\n");
            return 1;
        }
        const WindowedLoop windowed{&presenter, &paths};
        run_host_main_loop(flags, guest_main, headless ? nullptr : &windowed);
    } catch (const std::exception& e) {
        // Reserving the guest space or the HLE object area ran out before the game ran.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace tnrx::app
