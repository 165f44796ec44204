// The heap tests' fixture translation: one guest function at kHeapTestGameAlloc.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

constexpr uint32_t kHeapTestGameAlloc = 0x02000000;
constexpr uint32_t kHeapTestGameBlock = 0x12345670;

extern GuestContext heap_test_seen_context;
extern int heap_test_calls;
