// The game's own facts, in one record: the start-up hands it to the runtime, the OS
// libraries and the dump check (runtime/hle/title_record.h says what each field is for).
// The sample title is made with the same entry, executable name and import words.
#pragma once

#include "runtime/hle/title_record.h"

namespace tnrx::game {

inline constexpr TitleRecord kTitle = {
    .entry = 0x02E84370,
    .executable_name = "TNRQ_Cafe_US.rpx",
    .base_title_id = 0x000500001c4b7a00,
    .update_title_id = 0x0005000e1c4b7a00,
    .update_version = 32,
    .default_heap_base = 0x10600000,
    .default_heap_size = 0x3FA00000,
    .heap_alloc_word = 0xC0007F88,
    .heap_alloc_ex_word = 0xC0007F90,
    .heap_free_word = 0xC0007F98,
    .fixed_words = {{0xC0007FD8, 20}, {0xC0008000, 0}},
};

}  // namespace tnrx::game
