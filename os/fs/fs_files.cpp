// The file half of the FS calls: open, read, write, seek, stat, flush, close.
#include <string>

#include "fs/overlay_fs.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/fs_handles.h"
#include "os/fs/fs_records.h"
#include "os/fs/fs_status.h"
#include "os/fs/save_read_log.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

bool is_write_mode(const std::string& mode) {
    return mode.find_first_of("wa+") != std::string::npos;
}

SaveFile::Mode save_mode(const std::string& mode) {
    if (mode.find('w') != std::string::npos) return SaveFile::Mode::kTruncate;
    if (mode.find('a') != std::string::npos) return SaveFile::Mode::kAppend;
    return SaveFile::Mode::kUpdate;
}

int32_t open_for_reading(const tnrx::fs::OverlayFs& tfs, FsFile& file) {
    auto st = tfs.stat(file.path);
    if (!st) return kFsNotFound;
    if (st->is_dir) return kFsNotFile;
    file.reader = tfs.open(file.path);
    if (!file.reader) return kFsAccess;
    file.size = file.reader->size();
    return kFsOk;
}

int32_t open_for_writing(const tnrx::fs::OverlayFs& tfs, FsFile& file, const std::string& mode) {
    auto host = tfs.host_path(file.path);
    if (!host) return kFsAccess;
    std::error_code ec;
    if (std::filesystem::is_directory(*host, ec)) return kFsNotFile;
    file.stream = SaveFile::open(*host, save_mode(mode));
    if (!file.stream) return kFsAccess;
    file.writable = true;
    return kFsOk;
}

// 64-bit byte count of an element read or write; the range check uses it before any
// host access.
uint64_t byte_count(uint32_t element_size, uint32_t count) {
    return uint64_t(element_size) * count;
}

void read_into_guest(GuestContext* ctx, uint8_t* mem, const char* call, uint32_t handle,
                     bool with_pos, uint32_t pos) {
    const uint32_t dst = ctx->r[5], element_size = ctx->r[6], count = ctx->r[7];
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle));
    if (!file) return fs_set_status(ctx, kFsAccess);
    require_guest_range(call, dst, byte_count(element_size, count));
    uint32_t elements;
    {
        std::lock_guard lock(file->mutex);
        if (with_pos) {
            file->position = pos;
            if (file->stream) file->stream->seek(pos);
        }
        elements = fs_read(*file, mem, dst, element_size, count);
    }
    ctx->r[3] = elements;
}

}  // namespace

uint32_t fs_read(FsFile& file, uint8_t* mem, uint32_t destination, uint32_t element_size,
                 uint32_t count) {
    const uint64_t want = byte_count(element_size, count);
    uint64_t offset, got;
    if (file.reader) {
        offset = file.position;
        // The kernel may write into guest memory here: trackers that cannot see such
        // writes are told first.
        if (GuestMemory* gm = guest_memory(); gm && want > 0 && file.position < file.size) {
            const uint64_t n = std::min<uint64_t>(want, file.size - file.position);
            gm->prepare_host_write(destination, uint32_t(std::min<uint64_t>(n, 0xFFFFFFFFu)));
        }
        got = file.reader->read(file.position, mem + destination, want);
        file.position += got;
    } else {
        offset = file.stream->position();
        got = file.stream->read(mem + destination, want);
    }
    log_save_read(file.path, destination, offset, got);
    return element_size == 0 ? 0 : uint32_t(got / element_size);
}

void fs_open_file(GuestContext* ctx, uint8_t* mem) {
    const std::string mode = read_guest_cstring(ctx->r[6]);
    auto file = std::make_shared<FsFile>();
    file->path = read_guest_cstring(ctx->r[5]);
    const tnrx::fs::OverlayFs* tfs = hle_state()->title_fs;
    int32_t status = kFsAccess;
    if (tfs) {
        status = is_write_mode(mode) ? open_for_writing(*tfs, *file, mode)
                                     : open_for_reading(*tfs, *file);
    }
    if (status == kFsOk) {
        const uint32_t out = ctx->r[7];
        if (out != 0) require_guest_range("FSOpenFile", out, 4);
        const int32_t handle = fs_add_file(file);
        store_out(mem, "FSOpenFile", out, uint32_t(handle));
    }
    fs_set_status(ctx, status);
    fs_trace("FSOpenFile", file->path, status);
}

void fs_read_file(GuestContext* ctx, uint8_t* mem) {
    read_into_guest(ctx, mem, "FSReadFile", ctx->r[8], false, 0);
}

void fs_read_file_with_pos(GuestContext* ctx, uint8_t* mem) {
    read_into_guest(ctx, mem, "FSReadFileWithPos", ctx->r[9], true, ctx->r[8]);
}

void fs_write_file(GuestContext* ctx, uint8_t* mem) {
    const uint32_t src = ctx->r[5], element_size = ctx->r[6], count = ctx->r[7];
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(ctx->r[8]));
    if (!file || !file->writable) return fs_set_status(ctx, kFsAccess);
    const uint64_t bytes = byte_count(element_size, count);
    require_guest_range("FSWriteFile", src, bytes);
    bool ok;
    {
        std::lock_guard lock(file->mutex);
        ok = file->stream->write(mem + src, bytes);
    }
    ctx->r[3] = ok ? count : 0;
}

void fs_set_pos_file(GuestContext* ctx, uint8_t*) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(ctx->r[5]));
    if (!file) return fs_set_status(ctx, kFsAccess);
    {
        std::lock_guard lock(file->mutex);
        file->position = ctx->r[6];
        if (file->stream) file->stream->seek(ctx->r[6]);
    }
    fs_set_status(ctx, kFsOk);
}

void fs_get_stat_file(GuestContext* ctx, uint8_t* mem) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(ctx->r[5]));
    if (!file) return fs_set_status(ctx, kFsAccess);
    require_guest_range("FSGetStatFile", ctx->r[6], kFsStatSize);
    uint64_t size;
    {
        std::lock_guard lock(file->mutex);
        // A file being written reports what it holds now, not its size at open.
        size = file->stream ? file->stream->size() : file->size;
    }
    write_fs_stat(mem, ctx->r[6], false, size);
    fs_set_status(ctx, kFsOk);
}

void fs_flush_file(GuestContext* ctx, uint8_t*) {
    if (std::shared_ptr<FsFile> file = fs_find_file(int32_t(ctx->r[5])); file && file->stream) {
        std::lock_guard lock(file->mutex);
        file->stream->flush();
    }
    fs_set_status(ctx, kFsOk);
}

void fs_close_file(GuestContext* ctx, uint8_t*) {
    // The record goes when its last user lets go: here, or after a read still running.
    if (std::shared_ptr<FsFile> file = fs_take_file(int32_t(ctx->r[5])); file && file->stream) {
        std::lock_guard lock(file->mutex);
        file->stream->flush();
    }
    fs_set_status(ctx, kFsOk);
}

}  // namespace tnrx::os
