// One lock for the writes that replace a file of the save folder while the game runs: the
// game's write-back of a save file and the launcher's rewrite of one slot take it, so that
// neither renames its copy over a file the other replaced after that copy was read.
#pragma once

#include <mutex>

namespace tnrx::platform {

std::mutex& save_write_lock();

}  // namespace tnrx::platform
