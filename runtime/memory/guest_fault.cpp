#include "runtime/memory/guest_fault.h"

#include <unistd.h>

#include "platform/module_lookup.h"
#include "platform/signal_safe_format.h"
#include "platform/thread_name.h"
#include "platform/vmem.h"
#include "platform/write_tracker.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/memory_watch.h"

namespace tnrx {

using tnrx::platform::FaultAction;
using tnrx::platform::FaultInfo;
using tnrx::platform::SignalSafeLine;

namespace {

// Resumes a watched access: lifts the watch, reports it once. False when no watch holds it.
bool take_memory_watch(const FaultInfo& fault, uint32_t guest) {
    std::lock_guard<std::mutex> lock(memory_watch_mutex());
    auto& list = memory_watch_list();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (guest < it->start || guest >= it->end) continue;
        const MemoryWatch w = *it;
        if (GuestMemory* m = guest_memory()) {
            m->space().protect(w.start, w.end - w.start, tnrx::platform::Protection::ReadWrite);
            if (auto* t = m->tracker()) t->protection_changed(w.start, w.end - w.start);
        }
        list.erase(it);
        SignalSafeLine line;
        line.text("watch: CPU ")
            .text(fault.is_write ? "write to" : "read from")
            .text(" guest ")
            .hex(guest, 8)
            .text(" in watched range ")
            .hex(w.start, 8)
            .text("-")
            .hex(w.end, 8)
            .text(" (tag ")
            .hex(w.tag, 8)
            .text("), host thread ")
            .decimal(static_cast<uint64_t>(tnrx::platform::current_thread_id()))
            .text("\n");
        line.write_to(STDERR_FILENO);
        return true;
    }
    return false;
}

[[noreturn]] void report_location_and_exit(uintptr_t pc) {
    char path[260];
    uintptr_t module_base = 0;
    SignalSafeLine line;
    line.text("  at ");
    if (tnrx::platform::find_module(pc, path, sizeof(path), &module_base))
        line.text(path).text("+0x").hex(pc - module_base);
    else line.text("?+0x").hex(pc);
    line.text("\n");
    line.write_to(STDERR_FILENO);
    // stderr is written directly above; nothing of ours is left buffered.
    _exit(3);
}

}  // namespace

FaultAction guest_fault_handler(const FaultInfo& fault) {
    // Access violations, and bus errors (a mapped file cut short under the reader), which end
    // the run the same way rather than by the signal.
    if (fault.signo != SIGSEGV && fault.signo != SIGBUS) return FaultAction::Continue;
    const auto addr = reinterpret_cast<uintptr_t>(fault.address);
    const auto base = reinterpret_cast<uintptr_t>(guest_memory_base);
    GuestMemory* m = guest_memory();
    // The guard past 0xFFFFFFFF belongs to the guest space: an access straddling the top
    // of guest memory is a guest fault.
    const uint64_t span =
        m && m->base == guest_memory_base ? m->space().size() + m->space().guard() : GuestMemory::kSize;
    if (!base || addr < base || addr - base >= span) {
        SignalSafeLine line;
        line.text("host access violation at ").pointer(fault.address).text("\n");
        line.write_to(STDERR_FILENO);
        report_location_and_exit(fault.pc);
    }
    const uint64_t offset = addr - base;
    const uint32_t guest = static_cast<uint32_t>(offset);
    if (fault.signo == SIGSEGV && offset < GuestMemory::kSize && take_memory_watch(fault, guest)) {
        return FaultAction::Resume;
    }

    SignalSafeLine line;
    line.text("guest memory fault: ")
        .text(fault.is_write ? "write to" : "read from")
        .text(" guest address ")
        .hex(guest, 8)
        .text(" (uncommitted)\n");
    line.write_to(STDERR_FILENO);
    report_location_and_exit(fault.pc);
}

void install_guest_fault_handler() {
    tnrx::platform::add_fault_handler(&guest_fault_handler, true);
    tnrx::platform::install_fault_stack();
}

}  // namespace tnrx
