// The file half of the FS calls: open, read, write, seek, stat, flush, close.
#include <cerrno>
#include <optional>
#include <string>

#include "fs/host_case.h"
#include "fs/overlay_fs.h"
#include "os/fs/coreinit_fs.h"
#include "os/fs/fs_handles.h"
#include "os/fs/fs_records.h"
#include "os/fs/fs_status.h"
#include "os/fs/pending_save_view.h"
#include "os/fs/save_read_log.h"
#include "os/fs/save_file.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "platform/file_read.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

bool is_write_mode(const std::string& mode) { return mode.find_first_of("wa+") != std::string::npos; }

SaveFile::Mode save_mode(const std::string& mode) {
    if (mode.find('w') != std::string::npos) return SaveFile::Mode::kTruncate;
    if (mode.find('a') != std::string::npos) return SaveFile::Mode::kAppend;
    return SaveFile::Mode::kUpdate;
}

// A save the guest is refused (a folder, a FIFO, a device, a link loop in its place) is told
// with its reason, as every other save refusal is. Not a missing save, nor a link to a
// missing file, which the game's first save writes through; nor the game's own files.
void tell_unreadable_save(const tnrx::fs::OverlayFs& tfs, const std::string& path) {
    const std::optional<std::filesystem::path> host = tfs.host_target(path);
    if (!host) return;
    const tnrx::platform::FileRead read =
        tnrx::platform::read_regular_file(*host, 0, tnrx::platform::BeyondLimit::first_bytes);
    if (!read && !read.missing() && read.error != ENOENT) report_save_read_failure(*host, read.reason());
}

int32_t open_for_reading(const tnrx::fs::OverlayFs& tfs, FsFile& file) {
    if ((file.reader = open_pending_save(tfs, file.path))) {
        file.size = file.reader->size();
        return kFsOk;
    }
    auto st = tfs.stat(file.path);
    if (!st) {
        tell_unreadable_save(tfs, file.path);
        return kFsNotFound;
    }
    if (!st->is_dir) file.reader = tfs.open(file.path);
    if (!file.reader) {
        tell_unreadable_save(tfs, file.path);
        return st->is_dir ? kFsNotFile : kFsAccess;
    }
    file.size = file.reader->size();
    return kFsOk;
}

int32_t open_for_writing(const tnrx::fs::OverlayFs& tfs, FsFile& file, const std::string& mode) {
    auto host = tfs.host_target(file.path);
    if (!host) return kFsAccess;
    // The file's folders are made as the guest's open would; one that cannot be is told
    // by its own name and reason, not as a missing file below it.
    const tnrx::platform::WriteError folders = tnrx::platform::make_folders(host->parent_path());
    tnrx::fs::forget_host_listings(host->parent_path());
    if (folders) {
        report_save_folder_failure(folders);
        return kFsAccess;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(*host, ec)) {
        report_save_write_failure({*host, EISDIR});
        return kFsNotFile;
    }
    file.stream = SaveFile::open(*host, save_mode(mode));
    if (!file.stream) return kFsAccess;
    file.writable = true;
    return kFsOk;
}

// 64-bit byte count of an element read or write; the range check uses it before any
// host access.
uint64_t byte_count(uint32_t element_size, uint32_t count) { return uint64_t(element_size) * count; }

int32_t read_into_guest(uint8_t* mem, const char* call, uint32_t dst, uint32_t element_size, uint32_t count,
                        uint32_t handle, bool with_pos, uint32_t pos) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle));
    if (!file) return fs_status(kFsAccess);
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
    return int32_t(elements);
}

}  // namespace

uint32_t fs_read(FsFile& file, uint8_t* mem, uint32_t destination, uint32_t element_size, uint32_t count) {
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

int32_t fs_open_file(uint8_t* mem, uint32_t, uint32_t, uint32_t path, uint32_t mode_address, uint32_t out) {
    const std::string mode = read_guest_cstring(mode_address);
    auto file = std::make_shared<FsFile>();
    file->path = read_guest_cstring(path);
    const tnrx::fs::OverlayFs* tfs = hle_state()->title_fs;
    int32_t status = kFsAccess;
    if (tfs) {
        status = is_write_mode(mode) ? open_for_writing(*tfs, *file, mode) : open_for_reading(*tfs, *file);
    }
    if (status == kFsOk) {
        if (out != 0) require_guest_range("FSOpenFile", out, 4);
        const int32_t handle = fs_add_file(file);
        store_out(mem, "FSOpenFile", out, uint32_t(handle));
    }
    fs_status(status);
    fs_trace("FSOpenFile", file->path, status);
    return status;
}

int32_t fs_read_file(uint8_t* mem, uint32_t, uint32_t, uint32_t dst, uint32_t element_size, uint32_t count,
                     uint32_t handle) {
    return read_into_guest(mem, "FSReadFile", dst, element_size, count, handle, false, 0);
}

int32_t fs_read_file_with_pos(uint8_t* mem, uint32_t, uint32_t, uint32_t dst, uint32_t element_size,
                              uint32_t count, uint32_t pos, uint32_t handle) {
    return read_into_guest(mem, "FSReadFileWithPos", dst, element_size, count, handle, true, pos);
}

int32_t fs_write_file(uint8_t* mem, uint32_t, uint32_t, uint32_t src, uint32_t element_size, uint32_t count,
                      uint32_t handle) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle));
    if (!file || !file->writable) return fs_status(kFsAccess);
    const uint64_t bytes = byte_count(element_size, count);
    require_guest_range("FSWriteFile", src, bytes);
    bool ok;
    {
        std::lock_guard lock(file->mutex);
        ok = file->stream->write(mem + src, bytes);
    }
    return ok ? int32_t(count) : 0;
}

int32_t fs_set_pos_file(uint32_t, uint32_t, uint32_t handle, uint32_t pos) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle));
    if (!file) return fs_status(kFsAccess);
    {
        std::lock_guard lock(file->mutex);
        file->position = pos;
        if (file->stream) file->stream->seek(pos);
    }
    return fs_status(kFsOk);
}

int32_t fs_get_stat_file(uint8_t* mem, uint32_t, uint32_t, uint32_t handle, uint32_t record) {
    std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle));
    if (!file) return fs_status(kFsAccess);
    require_guest_range("FSGetStatFile", record, kFsStatSize);
    uint64_t size;
    {
        std::lock_guard lock(file->mutex);
        // A file being written reports what it holds now, not its size at open.
        size = file->stream ? file->stream->size() : file->size;
    }
    write_fs_stat(mem, record, false, size);
    return fs_status(kFsOk);
}

int32_t fs_flush_file(uint32_t, uint32_t, uint32_t handle) {
    if (std::shared_ptr<FsFile> file = fs_find_file(int32_t(handle)); file && file->stream) {
        std::lock_guard lock(file->mutex);
        file->stream->flush();
    }
    return fs_status(kFsOk);
}

int32_t fs_close_file(uint32_t, uint32_t, uint32_t handle) {
    // The record goes when its last user lets go: here, or after a read still running.
    if (std::shared_ptr<FsFile> file = fs_take_file(int32_t(handle)); file && file->stream) {
        std::lock_guard lock(file->mutex);
        file->stream->flush();
    }
    return fs_status(kFsOk);
}

}  // namespace tnrx::os
