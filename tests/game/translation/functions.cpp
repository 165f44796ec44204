// Programmable bodies for every guest function the game patches name.
#include <map>
#include <mutex>
#include <stdexcept>

#include "runtime/guest_abi.h"
#include "tests/game/game_fixture.h"

namespace tnrx::game_fixture {
namespace {

// Stands in for the guest functions: each generated function passes its address to run_body, which
// counts the call and runs whatever body a test has programmed for it. All of this state sits in
// one mutex-guarded object that outlives a single test, so a test calls reset() first and
// program() after it.
struct Programs {
    std::mutex mutex;
    std::map<uint32_t, Body> bodies;
    std::map<uint32_t, int> calls;
};

Programs& programs() {
    static Programs p;
    return p;
}

// The body is copied under the lock and run after its release, so it may itself call guest
// functions or program() without deadlocking. A function with no body is still counted and changes
// nothing.
void run_body(uint32_t address, GuestContext* ctx, uint8_t* mem) {
    Body body;
    {
        std::lock_guard lock(programs().mutex);
        ++programs().calls[address];
        auto it = programs().bodies.find(address);
        if (it != programs().bodies.end()) body = it->second;
    }
    if (body) body(ctx, mem);
}

}  // namespace

void program(uint32_t address, Body body) {
    std::lock_guard lock(programs().mutex);
    programs().bodies[address] = std::move(body);
}

int calls(uint32_t address) {
    std::lock_guard lock(programs().mutex);
    auto it = programs().calls.find(address);
    // Looked up with find, so asking about an uncalled address adds no entry.
    return it == programs().calls.end() ? 0 : it->second;
}

void reset() {
    std::lock_guard lock(programs().mutex);
    programs().bodies.clear();
    programs().calls.clear();
}

GuestWorld::GuestWorld() {
    mem = memory.base;
    const bool ok = memory.commit_guest_range(kGlobals, 0x400000) &&
                    memory.commit_guest_range(kObjects, 0x400000) &&
                    memory.commit_guest_range(0x60000000, 0x100000) &&
                    memory.commit_guest_range(GuestMemory::kHleAreaStart, 0x100000);
    if (!ok) throw std::runtime_error("cannot commit the test's guest regions");
    ctx.r[1] = kStackTop;
}

}  // namespace tnrx::game_fixture

// The hex digits form both name and address: 0259fb84 gives guest_0259fb84_body and 0x0259fb84u.
#define GAME_FIXTURE_HOOKABLE(hex)                             \
    void guest_##hex##_body(GuestContext* ctx, uint8_t* mem) { \
        ::tnrx::game_fixture::run_body(0x##hex##u, ctx, mem);  \
    }                                                          \
    TNRX_HOOK_TRAMPOLINE(hex)
#define GAME_FIXTURE_PLAIN(hex)                               \
    void guest_##hex(GuestContext* ctx, uint8_t* mem) {       \
        ::tnrx::game_fixture::run_body(0x##hex##u, ctx, mem); \
    }

TNRX_FOR_EACH_GAME_FUNCTION(GAME_FIXTURE_HOOKABLE, GAME_FIXTURE_PLAIN)
