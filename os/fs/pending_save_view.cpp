/*
 * Lets reads, stats and listings see save bytes that are still only in memory. Each function maps
 * the guest path to a host path and asks the open save files for changes not yet written back.
 * Without a host path or such changes it returns nothing, or leaves the listing as it was.
 */
#include "os/fs/pending_save_view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/fs/save_file.h"

namespace tnrx::os {
namespace {

class PendingSaveReader final : public tnrx::fs::FileReader {
public:
    explicit PendingSaveReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    uint64_t read(uint64_t offset, void* dst, uint64_t length) override {
        // Also keeps the subtraction below from wrapping. With 10 bytes held, a read of 8 at
        // offset 6 gives 4.
        if (offset >= bytes_.size()) return 0;
        const uint64_t n = std::min<uint64_t>(length, bytes_.size() - offset);
        std::memcpy(dst, bytes_.data() + offset, size_t(n));
        return n;
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<tnrx::fs::FileReader> open_pending_save(const tnrx::fs::OverlayFs& tfs,
                                                        std::string_view path) {
    const auto host = tfs.host_target(path);  // only writable mounts have one
    if (!host) return nullptr;
    // A copy made under the save locks, so later guest writes don't change what this reader
    // returns.
    auto bytes = pending_save_contents(*host);
    if (!bytes) return nullptr;
    return std::make_unique<PendingSaveReader>(std::move(*bytes));
}

std::optional<uint64_t> pending_save_size(const tnrx::fs::OverlayFs& tfs, std::string_view path) {
    const auto host = tfs.host_target(path);
    if (!host) return std::nullopt;
    return pending_save_contents_size(*host);
}

void add_pending_saves(const tnrx::fs::OverlayFs& tfs, std::string_view path,
                       std::vector<tnrx::fs::TreeEntry>& entries) {
    const auto host = tfs.host_target(path);
    if (!host) return;
    for (const auto& [name, size] : pending_saves_in(*host)) {
        const std::string_view key = name;
        // The search needs entries sorted by name; inserting at the place found keeps them so for
        // the next name.
        auto at =
            std::lower_bound(entries.begin(), entries.end(), key,
                             [](const tnrx::fs::TreeEntry& e, std::string_view n) { return e.name < n; });
        if (at != entries.end() && at->name == key) {
            if (!at->is_dir) at->size = size;
            continue;
        }
        tnrx::fs::TreeEntry entry = tnrx::fs::TreeEntry::named(name);
        entry.size = size;
        entries.insert(at, std::move(entry));
    }
}

}  // namespace tnrx::os
