/*
 * Answers guest path queries by choosing one mount and asking its layers in order. resolve is the
 * shared first step: it normalizes the path, picks the mount and leaves the remainder, which the
 * layers take as their own relative path. stat and open stop at the first layer that knows the
 * path, while list merges them. Host paths for writing bypass the layers and start from the
 * mount's host folder. All mounts must be added before a resolve result is used, because it points
 * into the mount list.
 */
#include "fs/overlay_fs.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "fs/guest_path.h"
#include "fs/host_case.h"

namespace tnrx::fs {

void OverlayFs::mount(std::string point, std::vector<std::shared_ptr<Tree>> layers) {
    // The lookups dereference layers without a test and rely on this removal.
    layers.erase(std::remove(layers.begin(), layers.end(), nullptr), layers.end());
    mounts_.push_back(Mount{normalize_guest_path(point), std::move(layers), {}, false});
}

void OverlayFs::mount_host(std::string point, std::filesystem::path host_folder) {
    std::shared_ptr<Tree> tree = make_host_tree(host_folder);
    mounts_.push_back(Mount{normalize_guest_path(point), {std::move(tree)}, std::move(host_folder), true});
}

std::optional<std::pair<const Mount*, std::string>> OverlayFs::resolve(std::string_view path) const {
    auto parts = split_guest_path(path);
    if (!parts) return std::nullopt;
    std::string normal;
    for (const auto& p : *parts) normal += '/' + p;

    const Mount* best = nullptr;
    for (const Mount& m : mounts_) {
        const std::string& pt = m.point;
        // The '/' test keeps "/vol/content" from covering "/vol/content2/x", where the next byte
        // is '2'. A mount at the root has the point "" and covers every valid path.
        bool match = normal == pt || (pt.size() < normal.size() && normal.compare(0, pt.size(), pt) == 0 &&
                                      normal[pt.size()] == '/');
        if (match && (!best || pt.size() > best->point.size())) best = &m;
    }
    if (!best) return std::nullopt;
    // The + 1 skips the separator: "/vol/content/a/b" under "/vol/content" leaves "a/b".
    std::string rest =
        normal.size() > best->point.size() ? normal.substr(best->point.size() + 1) : std::string();
    return std::make_pair(best, std::move(rest));
}

std::optional<TreeStat> OverlayFs::stat(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return std::nullopt;
    for (const auto& layer : r->first->layers) {
        if (auto st = layer->stat(r->second)) return st;
    }
    return std::nullopt;
}

std::unique_ptr<FileReader> OverlayFs::open(std::string_view path) const {
    auto r = resolve(path);
    if (!r) return nullptr;
    for (const auto& layer : r->first->layers) {
        auto st = layer->stat(r->second);
        if (!st) continue;
        // A folder in an earlier layer hides a file of the same name in a later one: the search
        // ends here with null.
        return st->is_dir ? nullptr : layer->open(r->second);
    }
    return nullptr;
}

std::vector<TreeEntry> OverlayFs::list(std::string_view path) const {
    std::vector<TreeEntry> out;
    auto r = resolve(path);
    if (!r) return out;
    std::map<std::string_view, TreeEntry> merged;  // keys view the entries' kept names
    const auto& layers = r->first->layers;
    for (size_t i = 0; i < layers.size(); ++i) {
        auto st = layers[i]->stat(r->second);
        if (!st || !st->is_dir) continue;
        for (TreeEntry& e : layers[i]->list(r->second)) {
            e.layer = i;
            const std::string_view name = e.name;
            // try_emplace leaves an existing entry alone, which is what lets the earlier layer
            // win.
            merged.try_emplace(name, std::move(e));
        }
    }
    out.reserve(merged.size());
    for (auto& [name, e] : merged) out.push_back(std::move(e));
    return out;
}

std::optional<std::filesystem::path> OverlayFs::host_target(std::string_view path) const {
    auto r = resolve(path);
    if (!r || !r->first->writable || r->second.empty()) return std::nullopt;
    return resolve_host_case(r->first->host_folder, r->second);
}

std::optional<std::filesystem::path> OverlayFs::host_path(std::string_view path) const {
    auto host = host_target(path);
    if (!host) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(host->parent_path(), ec);
    // The caller writes there next: the kept listings of those folders go stale.
    forget_host_listings(host->parent_path());
    // Tested only after the forget, because a failed create_directories may already have made some
    // of the folders.
    if (ec) return std::nullopt;
    return host;
}

}  // namespace tnrx::fs
