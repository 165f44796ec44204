// What the runtime and the OS libraries must know of the one game a build runs: where
// its code starts, what its executable is called, where its default heap lies and which
// fixed words of its import region it reads. A plain record of values with no defaults:
// the game's own is tnrx::game::kTitle (game/title.h); the start-up hands it to
// HleOsState::title and to the dump check, so that nothing below the start-up names a
// game. Tests build records of their own.
#pragma once

#include <cstdint>

namespace tnrx {

struct TitleRecord {
    uint32_t entry;               // __rpx_start: the main guest thread's first call
    const char* executable_name;  // argv[0], and the file dump checking reads from /vol/code
    // The dump the translation belongs to: base and update title ids, the update's version.
    uint64_t base_title_id;
    uint64_t update_title_id;
    uint32_t update_version;
    // The MEM2 default expanded heap: its base is also its handle and the lowest address
    // of the region the start-up commits for it.
    uint32_t default_heap_base;
    uint32_t default_heap_size;
    // Data-import words of the default-heap functions: the OS stores guest thunks there,
    // the game (and GX2RCreateSurface) loads and calls them.
    uint32_t heap_alloc_word;
    uint32_t heap_alloc_ex_word;
    uint32_t heap_free_word;
    // Two further words of the import region, written before the game's entry runs.
    struct FixedWord {
        uint32_t address;
        uint32_t value;
    };
    FixedWord fixed_words[2];
};

}  // namespace tnrx
