// The program entry: command line, output channel, data folder and settings, the game
// paths and their validation, --install, the headless start, the game line, then the
// guest start-up. Returns the process exit code for every end before the game runs.
#pragma once

namespace tnrx::app {

// The exit code of a start whose data folder is no folder or cannot be made.
inline constexpr int kExitDataFolderUnusable = 4;

// expected_sha1: the digest of the executable the linked translation was made from.
int vanteo_main(int argc, char** argv, const char* expected_sha1);

}  // namespace tnrx::app
