/*
 * Runs the game's entry on its own host thread and turns each way it can end into an exit code.
 * Pipelines are warmed up first, with progress going to the shared counters, then entry_called is
 * raised and the guest is called. Whichever way the call ends, control comes down to the two final
 * stores that the host main loop depends on.
 */
#include "app/startup/guest_main_thread.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "app/registrations/entry_callbacks.h"
#include "gfx/gx2/gx2.h"
#include "os/thread/guest_exit.h"
#include "platform/fault_dispatch.h"
#include "platform/thread_name.h"
#include "runtime/calls/guest_call.h"

namespace tnrx::app {

// The caller owns the record until the thread starts and must delete it if the start fails. The
// flags, context and memory are only pointed to, so they must outlive the thread.
GuestMainLinks* make_guest_main_links(GuestRunFlags& flags, GuestContext& context, GuestMemory& memory,
                                      uint32_t entry) {
    return new GuestMainLinks{&flags.pipelines_done,
                              &flags.pipelines_total,
                              &flags.entry_called,
                              &context,
                              &memory,
                              &flags.exit_code,
                              &flags.finished,
                              entry};
}

void guest_main_thread(GuestMainLinks* raw_links) {
    const std::unique_ptr<GuestMainLinks> links(raw_links);
    set_thread_name("guest main thread (core 1)");
    tnrx::platform::install_fault_stack();
    tnrx::gfx::gx2_prewarm_pipelines(
        pipeline_progress_callback(links->pipelines_done, links->pipelines_total));

    links->entry_called->exchange(true);
    std::printf("calling __rpx_start (%08X)\n", links->entry);

    // Starts as thread_exit because run_guest_code absorbs that request: neither assignment in the
    // lambda runs, and the initial value is what remains.
    enum class Ended { thread_exit, returned, guest_exit } ended = Ended::thread_exit;
    int32_t code = 0;
    try {
        // run_guest_code takes the thread-exit request (it reports it and returns), so
        // an OSExitThread here ends the entry instead of the process.
        tnrx::os::run_guest_code([&] {
            try {
                call_guest(links->context, links->memory->base, links->entry);
                ended = Ended::returned;
            } catch (const tnrx::os::GuestExit& e) {
                code = e.code;
                ended = Ended::guest_exit;
            }
        });
        if (ended == Ended::guest_exit) std::printf("guest called exit(%d)\n", code);
        if (ended == Ended::returned) {
            std::printf("__rpx_start returned, r3=%08X\n", links->context->r[3]);
        }
        if (ended == Ended::thread_exit) std::printf("__rpx_start ended by OSExitThread\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "guest main thread stopped: %s\n", e.what());
        code = 2;
    } catch (...) {
        std::fprintf(stderr, "guest main thread stopped: unknown exception\n");
        code = 2;
    }
    // The code is stored before finished, so a reader that sees finished set also finds the final
    // code.
    links->exit_code->exchange(code);
    links->finished->exchange(true);
}

}  // namespace tnrx::app
