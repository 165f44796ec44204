// The game patches' fixture translation (target tnrx_game_fixture_translation): every guest
// function the patches name, with bodies the tests program. An unprogrammed body does
// nothing; every run of a body (or of a plain function) is counted. Also the small guest
// world the tests run in: the guest memory with the game's global area, an object area,
// a stack and the HLE object area committed.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::game_fixture {

using Body = std::function<void(GuestContext* ctx, uint8_t* mem)>;

// Replaces what the body (or plain function) at address does.
void program(uint32_t address, Body body);
// How often the body at address ran since the last reset.
int calls(uint32_t address);
// Forgets all programmed bodies and counts.
void reset();

inline constexpr uint32_t kGlobals = 0x10000000;  // the game's global words, 4 MB
inline constexpr uint32_t kObjects = 0x20000000;  // objects the tests lay out, 4 MB
inline constexpr uint32_t kStackTop = 0x600FFFE0;

// The guest memory of one test with its regions committed; a context with r1 on the stack.
struct GuestWorld {
    GuestWorld();
    GuestMemory memory;
    uint8_t* mem = nullptr;
    GuestContext ctx{};
};

}  // namespace tnrx::game_fixture
