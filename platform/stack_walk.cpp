#include "platform/stack_walk.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <ucontext.h>
#include <unwind.h>

#include "platform/symbol_lookup.h"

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

// Code where a thread may hold the lock the unwinder takes to search frames that JIT
// compilers register: the unwinder's own code, and the mutex functions it calls (taking
// and giving the lock). A thread interrupted there would wait for itself if its handler
// walked, so such a sample keeps only the interrupted instruction.
struct CodeRange {
    std::atomic<uintptr_t> begin{0}, end{0};
    bool holds(uintptr_t pc) const {
        const uintptr_t e = end.load(std::memory_order_acquire);
        return pc >= begin.load(std::memory_order_relaxed) && pc < e;
    }
    void set(uintptr_t b, uintptr_t e) {
        begin.store(b, std::memory_order_relaxed);
        end.store(e, std::memory_order_release);
    }
};
CodeRange g_unwinder, g_mutex_lock, g_mutex_unlock;
// The C library's own mutex functions where the program's names lead elsewhere (a tool
// that wraps them, as the address sanitizer does): the unwinder may call either.
CodeRange g_libc_mutex_lock, g_libc_mutex_unlock;

// The function holding `code`, by its dynamic symbol's size.
void find_function_range(const void* code, CodeRange& out) {
    Dl_info info{};
    void* entry = nullptr;
    if (!dladdr1(code, &info, &entry, RTLD_DL_SYMENT) || !entry || !info.dli_saddr) return;
    const auto* symbol = static_cast<const ElfW(Sym)*>(entry);
    const auto begin = reinterpret_cast<uintptr_t>(info.dli_saddr);
    out.set(begin, begin + symbol->st_size);
}

// The C library's unlock entry is a stub jumping to an internal function placed before it
// (the lock is given back in there); the range then runs from that function to the stub's
// end. Any other shape: the entry function alone.
void find_unlock_range(const void* code, CodeRange& out) {
    find_function_range(code, out);
    const uintptr_t begin = out.begin.load(), end = out.end.load();
    if (end - begin < 5 || end - begin > 16) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(begin);
    const size_t jump = end - begin - 5;
    if (bytes[jump] != 0xE9) return;
    int32_t offset;
    std::memcpy(&offset, bytes + jump + 1, sizeof offset);
    const uintptr_t target = end + static_cast<intptr_t>(offset);
    if (target < begin && begin - target < 4096) out.set(target, end);
}

extern "C" void __register_frame_info(const void* begin, void* object);
extern "C" void* __deregister_frame_info(const void* begin);

// Registers and deregisters an empty frame table once, so that the unwinder's first calls
// of the mutex functions (bound lazily by the dynamic linker, with the lock held) happen
// here and never in a thread that a signal may then walk.
void bind_unwinder_lock_calls() {
    alignas(8) static const unsigned char kEmptyTable[] = {0x0c, 0,    0,    0, 0, 0, 0, 0, 0x01, 0x00,
                                                           0x01, 0x78, 0x10, 0, 0, 0, 0, 0, 0,    0};
    alignas(16) static unsigned char object[256];
    __register_frame_info(kEmptyTable, object);
    __deregister_frame_info(kEmptyTable);
}

// The C library's own definitions of the mutex functions, when they are not the ones the
// program's names lead to.
void find_libc_mutex_ranges() {
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!libc) return;
    const void* lock = dlsym(libc, "pthread_mutex_lock");
    const void* unlock = dlsym(libc, "pthread_mutex_unlock");
    if (lock && lock != reinterpret_cast<const void*>(&pthread_mutex_lock))
        find_function_range(lock, g_libc_mutex_lock);
    if (unlock && unlock != reinterpret_cast<const void*>(&pthread_mutex_unlock))
        find_unlock_range(unlock, g_libc_mutex_unlock);
    dlclose(libc);
}

bool may_hold_unwinder_lock(uintptr_t pc) {
    return g_unwinder.holds(pc) || g_mutex_lock.holds(pc) || g_mutex_unlock.holds(pc) ||
           g_libc_mutex_lock.holds(pc) || g_libc_mutex_unlock.holds(pc);
}

// ThreadSanitizer runs the handler of a signal that came while the thread was busy later,
// on leaving the next of its interceptors (perhaps the one of the unwinder's lock call,
// with the lock then held), and hands it a copy of the signal's context kept away from
// the stack. The interrupted instruction then says nothing of what the thread holds: only
// a handler running on the signal's own frame, just below the context, walks.
bool runs_on_the_signal_frame(const void* ucontext) {
#if defined(__SANITIZE_THREAD__)
    const char here = 0;
    const uintptr_t above = reinterpret_cast<uintptr_t>(ucontext) - reinterpret_cast<uintptr_t>(&here);
    return above < (uintptr_t{1} << 16);
#else
    (void)ucontext;
    return true;
#endif
}

}  // namespace

void prime_stack_walk() {
    static std::atomic<bool> primed{false};
    if (primed.exchange(true)) return;
    uintptr_t begin = 0, end = 0;
    if (module_range(reinterpret_cast<const void*>(&_Unwind_Backtrace), &begin, &end))
        g_unwinder.set(begin, end);
    find_function_range(reinterpret_cast<const void*>(&pthread_mutex_lock), g_mutex_lock);
    find_unlock_range(reinterpret_cast<const void*>(&pthread_mutex_unlock), g_mutex_unlock);
    find_libc_mutex_ranges();
    bind_unwinder_lock_calls();
    _Unwind_Backtrace(count_frame, nullptr);
}

int walk_interrupted_stack(const void* ucontext, uintptr_t* frames, int max) {
    if (max <= 0) return 0;
    const auto* uc = static_cast<const ucontext_t*>(ucontext);
    Walk w{static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]), false, frames, max};
    if (!may_hold_unwinder_lock(w.interrupted) && runs_on_the_signal_frame(ucontext))
        _Unwind_Backtrace(on_frame, &w);
    if (!w.found) {
        // The unwinder could not pass the signal frame: the instruction alone.
        frames[0] = w.interrupted;
        return 1;
    }
    return w.count;
}

}  // namespace tnrx::platform
