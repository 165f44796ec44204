// The guest records the FS calls fill: the command block, the 100-byte stat record and
// the 356-byte directory entry. Callers have checked the guest range.
#pragma once

#include <cstdint>
#include <string_view>

namespace tnrx::os {

constexpr uint32_t kFsCmdBlockSize = 0xA80;
constexpr uint32_t kFsUserDataOffset = 0xA7C;
constexpr uint32_t kFsStatSize = 0x64;
constexpr uint32_t kFsDirEntrySize = 0x164;
constexpr uint32_t kFsDirEntryName = 0x64;
constexpr uint32_t kFsNameMax = 255;
constexpr uint32_t kFsCalendarSize = 40;

constexpr uint32_t kFsFlagDir = 0x80000000;
constexpr uint32_t kFsFlagFile = 0x01000000;
constexpr uint32_t kFsMode = 0x00000660;

// Every byte of the record: flags, mode, the low 32 bits of size twice, zero elsewhere.
void write_fs_stat(uint8_t* mem, uint32_t address, bool is_dir, uint64_t size);

// The stat record, then the name's first 255 bytes with the rest of the field zero.
void write_fs_dir_entry(uint8_t* mem, uint32_t address, bool is_dir, uint64_t size, std::string_view name);

}  // namespace tnrx::os
