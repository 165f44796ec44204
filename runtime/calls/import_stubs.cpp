#include "runtime/calls/import_stubs.h"

#include <atomic>
#include <mutex>

#include "runtime/hle/fatal.h"
#include "runtime/hle/hle_registry.h"

ImportTraceHook import_trace_hook = nullptr;

namespace {

// What one stub keeps: its handler, looked up once by whichever thread calls first (others
// wait; a lookup that throws is tried again by the next call) and kept, null included, for
// the rest of the run. `handler` mirrors a non-null result for the stub's lock-free fast path.
struct ImportSlot {
    std::atomic<GuestFn> handler{nullptr};
    std::once_flag looked_up;
    GuestFn found = nullptr;
};

// The stub's handler, looked up at the first call. Apart from the tail calls below, so that
// no address of a local stops them from being jumps.
[[gnu::noinline, gnu::cold]] GuestFn look_up_once(const char* name, ImportSlot& slot) {
    std::call_once(slot.looked_up, [&] {
        slot.found = tnrx::find_hle(name);
        slot.handler.store(slot.found, std::memory_order_release);
    });
    return slot.found;
}

// Every call but a resolved handler's without the trace: the first lookup, the trace hook and
// the fatal end. Out of line and reached by a tail jump, so that the stub itself keeps no
// frame and saves no register.
[[gnu::noinline, gnu::cold]] void run_import_stub_slow(GuestContext* ctx, uint8_t* mem, const char* name,
                                                       ImportSlot& slot) {
    const GuestFn handler = look_up_once(name, slot);
    if (ImportTraceHook hook = import_trace_hook) hook(name);
    if (handler) return handler(ctx, mem);
    fatal_missing_hle(name);
}

// The part every stub shares; inlined so that the handler call stays the stub's own tail call
// and the stub leaves no frame behind while the handler runs.
[[gnu::always_inline]] inline void run_import_stub(GuestContext* ctx, uint8_t* mem, const char* name,
                                                   ImportSlot& slot) {
    const GuestFn handler = slot.handler.load(std::memory_order_acquire);
    if (handler && !import_trace_hook) [[likely]]
        return handler(ctx, mem);
    return run_import_stub_slow(ctx, mem, name, slot);
}

}  // namespace

// One stub per row, each with its own slot.
#define TNRX_DEFINE_IMPORT_STUB(stub, name, first, last, index, count) \
    namespace {                                                        \
    constinit ImportSlot stub##_slot;                                  \
    }                                                                  \
    void stub(GuestContext* ctx, uint8_t* mem) {                       \
        static constexpr char import_name[] = name;                    \
        run_import_stub(ctx, mem, import_name, stub##_slot);           \
    }

TNRX_FOR_EACH_IMPORT_STUB(TNRX_DEFINE_IMPORT_STUB)
