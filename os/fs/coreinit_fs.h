// The coreinit FS calls over the title file system in HleOsState::title_fs: files,
// folders, stat records, statuses and the save-read log. Every failure is a status.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::os {

// Registers the 26 FS calls under "coreinit.<name>"; after the title file system is set.
void register_coreinit_fs();

// The read shared by FSReadFile and FSReadFileWithPos (the caller holds the record's
// mutex and has checked the destination range): returns the elements read and logs
// the read of a save file.
struct FsFile;
uint32_t fs_read(FsFile& file, uint8_t* mem, uint32_t destination, uint32_t element_size,
                 uint32_t count);

// The handlers, by call.
void fs_open_file(GuestContext* ctx, uint8_t* mem);
void fs_read_file(GuestContext* ctx, uint8_t* mem);
void fs_read_file_with_pos(GuestContext* ctx, uint8_t* mem);
void fs_write_file(GuestContext* ctx, uint8_t* mem);
void fs_set_pos_file(GuestContext* ctx, uint8_t* mem);
void fs_get_stat_file(GuestContext* ctx, uint8_t* mem);
void fs_flush_file(GuestContext* ctx, uint8_t* mem);
void fs_close_file(GuestContext* ctx, uint8_t* mem);
void fs_get_stat(GuestContext* ctx, uint8_t* mem);
void fs_open_dir(GuestContext* ctx, uint8_t* mem);
void fs_read_dir(GuestContext* ctx, uint8_t* mem);
void fs_close_dir(GuestContext* ctx, uint8_t* mem);
void fs_make_dir(GuestContext* ctx, uint8_t* mem);
void fs_remove(GuestContext* ctx, uint8_t* mem);
void fs_time_to_calendar_time(GuestContext* ctx, uint8_t* mem);

}  // namespace tnrx::os
