// The host address of guest address 0. Guest address a lives at guest_memory_base + a;
// guest data is big-endian. Null until GuestMemory is constructed.
#pragma once

#include <cstdint>

extern uint8_t* guest_memory_base;
