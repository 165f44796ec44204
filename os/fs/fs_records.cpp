/*
 * Writes stat records and folder entries into guest memory, an entry being a stat record plus a
 * name. Callers check the guest range first, as nothing here does.
 */
#include "os/fs/fs_records.h"

#include <algorithm>
#include <cstring>

#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

void write_fs_stat(uint8_t* mem, uint32_t address, bool is_dir, uint64_t size) {
    std::memset(mem + address, 0, kFsStatSize);
    tnrx::ops::store_u32(mem, address + 0x00, is_dir ? kFsFlagDir : kFsFlagFile);
    tnrx::ops::store_u32(mem, address + 0x04, kFsMode);
    tnrx::ops::store_u32(mem, address + 0x10, uint32_t(size));
    tnrx::ops::store_u32(mem, address + 0x14, uint32_t(size));
}

void write_fs_dir_entry(uint8_t* mem, uint32_t address, bool is_dir, uint64_t size, std::string_view name) {
    write_fs_stat(mem, address, is_dir, size);
    uint8_t* field = mem + address + kFsDirEntryName;
    std::memset(field, 0, kFsDirEntrySize - kFsDirEntryName);
    // A longer name is cut at kFsNameMax; a shorter one is followed by the zeros just written.
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kFsNameMax));
}

}  // namespace tnrx::os
