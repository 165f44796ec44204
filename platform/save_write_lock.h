// One lock for the writes that replace a file of the save folder while the game runs: the
// game's write-back of a save file and the launcher's rewrite of one slot take it, so that
// neither renames its copy over a file the other replaced after that copy was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace tnrx::platform {

std::mutex& save_write_lock();

// The game holds the save files it opened for writing as copies in memory; a slot the
// launcher rewrites on disk must reach those copies too, or the game's next write-back
// puts the old slot back. The guest file system installs the patch when it first opens a
// save for writing. Both calls need save_write_lock() held.
using OpenSavePatch = void (*)(const std::filesystem::path& file, uint64_t offset, const uint8_t* bytes,
                               size_t size);
void set_open_save_patch(OpenSavePatch patch);
// Writes the bytes at the offset into every open copy of the file (none: nothing).
void patch_open_saves(const std::filesystem::path& file, uint64_t offset, const uint8_t* bytes, size_t size);

}  // namespace tnrx::platform
