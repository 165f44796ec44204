// The host address of guest address 0: guest address a lives at guest_memory_base + a,
// guest data is big-endian and every native access swaps bytes. Set by the GuestMemory
// constructor, cleared by its destructor; null before. Nothing checks bounds.
#pragma once

#include <cstdint>

extern uint8_t* guest_memory_base;
