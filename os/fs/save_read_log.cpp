/*
 * Keeps a short history, per file name, of where in guest memory save reads landed. Appending and
 * looking up take the same mutex, and a lookup returns a copy, so its caller needs no lock
 * afterwards.
 */
#include "os/fs/save_read_log.h"

#include <cstdio>
#include <mutex>

#include "os/fs/fs_state.h"

namespace tnrx::os {
namespace {

constexpr size_t kKeptRecords = 64;
constexpr std::string_view kSavePrefix = "/vol/save/";

}  // namespace

void log_save_read(std::string_view guest_path, uint32_t destination, uint64_t offset, uint64_t bytes) {
    if (bytes == 0 || guest_path.substr(0, kSavePrefix.size()) != kSavePrefix) return;
    // The prefix check guarantees a slash. Files of the same name in different slot folders share
    // one list.
    const size_t slash = guest_path.rfind('/');
    const std::string name(guest_path.substr(slash + 1));
    FsState& fs = fs_state();
    std::lock_guard lock(fs.save_log_mutex);
    auto& list = fs.save_reads[name];
    list.push_back({destination, offset, uint32_t(bytes)});
    if (name.rfind("quest", 0) == 0) {
        std::printf("save: game read %s bytes 0x%llX-0x%llX to 0x%08X\n", name.c_str(),
                    static_cast<unsigned long long>(offset), static_cast<unsigned long long>(offset + bytes),
                    destination);
    }
    // Drops the oldest record: the 65th read pushes out the first.
    if (list.size() > kKeptRecords) list.pop_front();
}

std::vector<SaveReadRecord> save_reads_for(const std::string& name) {
    FsState& fs = fs_state();
    std::lock_guard lock(fs.save_log_mutex);
    auto it = fs.save_reads.find(name);
    if (it == fs.save_reads.end()) return {};
    return {it->second.begin(), it->second.end()};
}

}  // namespace tnrx::os
