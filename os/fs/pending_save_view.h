// A save file the game rewrites in this run is read back with its new bytes although
// they reach the disk only with the write-back: these give the reads, stats and listings
// of the FS calls the pending contents of the save files open at a guest path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fs/overlay_fs.h"
#include "fs/tree.h"

namespace tnrx::os {

// A reader over a copy of the pending contents; null when the path has none.
std::unique_ptr<tnrx::fs::FileReader> open_pending_save(const tnrx::fs::OverlayFs& tfs,
                                                        std::string_view path);
// The size of the pending contents; none when the path has none.
std::optional<uint64_t> pending_save_size(const tnrx::fs::OverlayFs& tfs, std::string_view path);
// A listing of the folder at the path (sorted by name) with the pending files in it: a
// file not yet on disk is added, one on disk takes its pending size.
void add_pending_saves(const tnrx::fs::OverlayFs& tfs, std::string_view path,
                       std::vector<tnrx::fs::TreeEntry>& entries);

}  // namespace tnrx::os
