#include "platform/stack_walk.h"

#include <atomic>
#include <ucontext.h>
#include <unwind.h>

namespace tnrx::platform {

namespace {

struct Walk {
    uintptr_t interrupted;
    bool found = false;
    uintptr_t* frames;
    int max;
    int count = 0;
};

// The handler's own frames and the signal trampoline come first; recording starts at the
// frame of the interrupted instruction.
_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* arg) {
    auto* w = static_cast<Walk*>(arg);
    int before_instruction = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(context, &before_instruction);
    if (ip == 0) return _URC_END_OF_STACK;
    if (!w->found) {
        if (ip != w->interrupted) return _URC_NO_REASON;
        w->found = true;
    }
    w->frames[w->count++] = ip;
    return w->count < w->max ? _URC_NO_REASON : _URC_END_OF_STACK;
}

_Unwind_Reason_Code count_frame(_Unwind_Context*, void*) { return _URC_NO_REASON; }

}  // namespace

void prime_stack_walk() {
    static std::atomic<bool> primed{false};
    if (primed.exchange(true)) return;
    _Unwind_Backtrace(count_frame, nullptr);
}

int walk_interrupted_stack(const void* ucontext, uintptr_t* frames, int max) {
    if (max <= 0) return 0;
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    Walk w{static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]), false, frames, max};
    _Unwind_Backtrace(on_frame, &w);
    if (!w.found) {
        // The unwinder could not pass the signal frame: the instruction alone.
        frames[0] = w.interrupted;
        return 1;
    }
    return w.count;
}

}  // namespace tnrx::platform
