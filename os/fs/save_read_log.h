// The save-read log: for every read of a file below "/vol/save/", where in guest memory
// the game put which bytes of it, by file name (the guest path after its last '/'), the
// 64 newest records per name. Guarded by its own mutex; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::os {

struct SaveReadRecord {
    uint32_t destination;  // guest address that received the bytes
    uint64_t offset;       // file offset of the first byte
    uint32_t bytes;
};

// Called after each read; ignores reads of 0 bytes and paths outside "/vol/save/".
// Reads of names that begin with "quest" print a "save: game read" line on stdout.
void log_save_read(std::string_view guest_path, uint32_t destination, uint64_t offset, uint64_t bytes);

// A copy of the name's records, oldest first; empty when the name was never read.
std::vector<SaveReadRecord> save_reads_for(const std::string& name);

}  // namespace tnrx::os
