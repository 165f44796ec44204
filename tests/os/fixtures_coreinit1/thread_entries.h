// The coreinit tests' fixture translation (target tnrx_fixture_coreinit1): guest thread
// entries written in the translated form, and the guest words they use.
#pragma once

#include <cstdint>

#include "runtime/guest_tables.h"

// The translated functions, one per entry below.
TNRX_DECLARE_GUEST_FUNCTION(02000000);
TNRX_DECLARE_GUEST_FUNCTION(02000010);
TNRX_DECLARE_GUEST_FUNCTION(02000030);
TNRX_DECLARE_GUEST_FUNCTION(02000040);
TNRX_DECLARE_GUEST_FUNCTION(02000050);
TNRX_DECLARE_GUEST_FUNCTION(02000060);
TNRX_DECLARE_GUEST_FUNCTION(02000070);
TNRX_DECLARE_GUEST_FUNCTION(02000080);
TNRX_DECLARE_GUEST_FUNCTION(020000a0);

namespace tnrx::fixture {

inline constexpr uint32_t kReturnFive = 0x02000000;  // li r3,5; blr
inline constexpr uint32_t kExitThreadSeven =
    0x02000010;                                     // li r3,7; bl OSExitThread; li r3,99; stw r3,kMarker; blr
inline constexpr uint32_t kExitThree = 0x02000030;  // li r3,3; bl exit; blr
inline constexpr uint32_t kReturnStack = 0x02000040;    // mr r3,r1; blr
inline constexpr uint32_t kReturnArgv = 0x02000050;     // mr r3,r4; blr
inline constexpr uint32_t kCurrentThread = 0x02000060;  // bl OSGetCurrentThread at 0x02000060; blr
inline constexpr uint32_t kJoinArgc = 0x02000070;  // li r4,0; bl OSJoinThread(r3 = argc) at 0x02000074; blr
inline constexpr uint32_t kWaitForGate =
    0x02000080;  // until the word at kGate is not 0: bl OSYieldThread; then li r3,5; blr
inline constexpr uint32_t kPanic = 0x020000A0;  // mr r5,r4; li r4,42; bl OSPanic(file argc, 42, format argv)

inline constexpr uint32_t kJoinReturn = 0x02000078;  // lr of the OSJoinThread call
inline constexpr uint32_t kMarker = 0x10000F00;      // written by code that must not run
inline constexpr uint32_t kGate = 0x10000F04;

}  // namespace tnrx::fixture
