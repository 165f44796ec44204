// The title file system of a dump: /vol/content and /vol/code from the update's then
// the base's title folders (either tree may be null), /vol/save writable on a host
// folder. Never fails.
#pragma once

#include <filesystem>
#include <memory>

#include "fs/overlay_fs.h"
#include "fs/tree.h"

namespace tnrx::fs {

OverlayFs make_title_fs(std::shared_ptr<Tree> base, std::shared_ptr<Tree> update,
                        const std::filesystem::path& save_folder);

}  // namespace tnrx::fs
