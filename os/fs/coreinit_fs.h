// The coreinit FS calls over the title file system in HleOsState::title_fs: files,
// folders, stat records, statuses and the save-read log. Every failure is a status.
#pragma once

#include <cstdint>

namespace tnrx::os {

// Registers the 26 FS calls under "coreinit.<name>"; after the title file system is set.
void register_coreinit_fs();

// The read shared by FSReadFile and FSReadFileWithPos (the caller holds the record's
// mutex and has checked the destination range): returns the elements read and logs
// the read of a save file.
struct FsFile;
uint32_t fs_read(FsFile& file, uint8_t* mem, uint32_t destination, uint32_t element_size, uint32_t count);

// The handlers, by call, as typed functions (hle_fn): every call begins with the client and
// the command block, which they do not read. Statuses are signed; FSReadFile and
// FSWriteFile answer the element count on success without touching the last status.
int32_t fs_open_file(uint8_t* mem, uint32_t client, uint32_t block, uint32_t path, uint32_t mode,
                     uint32_t handle_out);
int32_t fs_read_file(uint8_t* mem, uint32_t client, uint32_t block, uint32_t dst, uint32_t element_size,
                     uint32_t count, uint32_t handle);
int32_t fs_read_file_with_pos(uint8_t* mem, uint32_t client, uint32_t block, uint32_t dst,
                              uint32_t element_size, uint32_t count, uint32_t pos, uint32_t handle);
int32_t fs_write_file(uint8_t* mem, uint32_t client, uint32_t block, uint32_t src, uint32_t element_size,
                      uint32_t count, uint32_t handle);
int32_t fs_set_pos_file(uint32_t client, uint32_t block, uint32_t handle, uint32_t pos);
int32_t fs_get_stat_file(uint8_t* mem, uint32_t client, uint32_t block, uint32_t handle, uint32_t record);
int32_t fs_flush_file(uint32_t client, uint32_t block, uint32_t handle);
int32_t fs_close_file(uint32_t client, uint32_t block, uint32_t handle);
int32_t fs_get_stat(uint8_t* mem, uint32_t client, uint32_t block, uint32_t path, uint32_t record);
int32_t fs_open_dir(uint8_t* mem, uint32_t client, uint32_t block, uint32_t path, uint32_t handle_out);
int32_t fs_read_dir(uint8_t* mem, uint32_t client, uint32_t block, uint32_t handle, uint32_t entry);
int32_t fs_close_dir(uint32_t client, uint32_t block, uint32_t handle);
int32_t fs_make_dir(uint32_t client, uint32_t block, uint32_t path);
int32_t fs_remove(uint32_t client, uint32_t block, uint32_t path);
void fs_time_to_calendar_time(uint8_t* mem, uint32_t client, uint32_t block, uint32_t record);

}  // namespace tnrx::os
