// Content files and folder listings through the title file system.
#include "latte/content/content_reader.h"

#include "fs/overlay_fs.h"

namespace tnrx::latte {

// Builds a reader whose two functions put /vol/content/ before the given path and ask the title
// file system.
ContentReader content_reader(const fs::OverlayFs& title_fs) {
    // The lambdas copy this pointer, so they stay usable after this function has returned.
    const fs::OverlayFs* fs = &title_fs;
    ContentReader reader;
    reader.read_content_file = [fs](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        std::unique_ptr<fs::FileReader> file = fs->open("/vol/content/" + path);
        if (!file) return std::nullopt;
        const uint64_t size = file->size();
        std::vector<uint8_t> bytes(size, 0);
        // A short read gives nothing rather than a buffer with a zero-filled tail.
        if (file->read(0, bytes.data(), size) != size) return std::nullopt;
        return bytes;
    };
    reader.list_content_folder = [fs](const std::string& path) {
        std::vector<std::string> names;
        for (const fs::TreeEntry& e : fs->list("/vol/content/" + path))
            if (!e.is_dir) names.push_back(e.name);
        return names;
    };
    return reader;
}

}  // namespace tnrx::latte
