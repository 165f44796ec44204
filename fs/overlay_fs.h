// The title file system: guest volume paths mapped onto mounts of layered trees, the
// first layer that knows a path winning. Built on one thread, then only read: any
// number of threads may call it. Failures are empty results.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/tree.h"

namespace tnrx::fs {

struct Mount {
    std::string point;                          // normal form, e.g. "/vol/content"
    std::vector<std::shared_ptr<Tree>> layers;  // never null
    std::filesystem::path host_folder;          // writable mounts only
    bool writable = false;
};

class OverlayFs {
public:
    // Null layers are dropped; a mount left without layers finds nothing.
    void mount(std::string point, std::vector<std::shared_ptr<Tree>> layers);
    // A writable mount over a host folder.
    void mount_host(std::string point, std::filesystem::path host_folder);

    // The mount with the longest point that covers `path` (the earliest of equal length)
    // and the rest of the path below it ("" for the point itself).
    std::optional<std::pair<const Mount*, std::string>> resolve(std::string_view path) const;

    std::optional<TreeStat> stat(std::string_view path) const;
    std::unique_ptr<FileReader> open(std::string_view path) const;
    // Merged over every layer where the path is a folder, sorted by name (bytes), the
    // first layer winning on equal names; `layer` tells which layer supplied an entry.
    std::vector<TreeEntry> list(std::string_view path) const;
    // The host file behind a writable path, creating its missing parent folders; nothing
    // for read-only mounts, the mount point itself, or when the folders cannot be made.
    std::optional<std::filesystem::path> host_path(std::string_view path) const;
    // The same host path without creating anything, for callers that must leave the host
    // untouched when they fail.
    std::optional<std::filesystem::path> host_target(std::string_view path) const;

    const std::vector<Mount>& mounts() const { return mounts_; }

private:
    std::vector<Mount> mounts_;
};

}  // namespace tnrx::fs
