// The game's content as the shader-cache builder reads it: files and folder listings
// below /vol/content of the title file system. The reader keeps a reference to the file
// system, which must outlive it; both functions may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tnrx::fs {
class OverlayFs;
}

namespace tnrx::latte {

struct ContentReader {
    // The whole file at the content path; nothing for a folder, a missing file or a
    // short read.
    std::function<std::optional<std::vector<uint8_t>>(const std::string& path)> read_content_file;
    // Names of the entries below the content path that are not folders, sorted by name.
    std::function<std::vector<std::string>(const std::string& path)> list_content_folder;
};

ContentReader content_reader(const fs::OverlayFs& title_fs);

}  // namespace tnrx::latte
