#include "runtime/calls/import_stubs.h"

#include "runtime/hle/fatal.h"
#include "runtime/hle/hle_registry.h"

ImportTraceHook import_trace_hook = nullptr;

namespace {

// The part every stub shares; inlined so that the handler call stays the stub's own tail
// call and the stub leaves no frame behind while the handler runs.
[[gnu::always_inline]] inline void run_import_stub(GuestContext* ctx, uint8_t* mem,
                                                   const char* name, GuestFn handler) {
    if (ImportTraceHook hook = import_trace_hook) hook(name);
    if (handler) return handler(ctx, mem);
    fatal_missing_hle(name);
}

}  // namespace

// One stub per row. The handler is a function-local static: looked up once, by whichever
// thread calls first (others wait), and kept, null included, for the rest of the run.
#define TNRX_DEFINE_IMPORT_STUB(stub, name, first, last, index, count) \
    void stub(GuestContext* ctx, uint8_t* mem) {                         \
        static constexpr char import_name[] = name;                      \
        static const GuestFn handler = find_hle(import_name);           \
        run_import_stub(ctx, mem, import_name, handler);                 \
    }

TNRX_FOR_EACH_IMPORT_STUB(TNRX_DEFINE_IMPORT_STUB)
