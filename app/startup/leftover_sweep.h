// What interrupted rewrites left in the data folder, removed as the game starts: the
// rewrite temporaries of the save folder (with its subfolders), of data/ itself (the .ini
// files) and of data/cache/ (with the shader folder), and the temporaries that earlier
// versions named "<file>.tmp<pid>" or "<file>.tmp" for the files Vanteo writes in those
// folders. A folder in which a rewrite runs, in this or another process, is passed over.
// The texture dump folder is swept by the renderer when dumping turns on.
#pragma once

#include "boot/app_paths.h"

namespace tnrx::app {

void remove_start_leftovers(const tnrx::boot::AppPaths& paths);

}  // namespace tnrx::app
