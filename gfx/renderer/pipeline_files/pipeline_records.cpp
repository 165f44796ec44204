#include "gfx/renderer/pipeline_files/pipeline_records.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/file_read.h"
#include "platform/file_write.h"

namespace tnrx::gfx {
namespace {

constexpr char kMagic[8] = {'T', 'N', 'R', 'X', 'P', 'I', 'P', 'E'};
constexpr size_t kHeaderSize = 12;

uint32_t word_at(const std::string& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void put_word(std::string& bytes, uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }

std::string fresh_header() {
    std::string h(kMagic, sizeof kMagic);
    put_word(h, kPipelineRecordVersion);
    return h;
}

}  // namespace

PipelineRecordFile parse_pipeline_records(const std::string& bytes) {
    PipelineRecordFile f;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        f.status = PipelineRecordStatus::kNotOurs;
        return f;
    }
    if (word_at(bytes, 8) != kPipelineRecordVersion) {
        f.status = PipelineRecordStatus::kOldVersion;
        return f;
    }
    size_t at = kHeaderSize;
    f.status = PipelineRecordStatus::kValid;
    while (at < bytes.size()) {
        // A record cut short (a length, or its bytes) ends the file where it starts.
        if (bytes.size() - at < 4 || bytes.size() - at - 4 < word_at(bytes, at)) {
            f.status = PipelineRecordStatus::kTorn;
            break;
        }
        const uint32_t n = word_at(bytes, at);
        f.records.emplace_back(bytes, at + 4, n);
        at += 4 + size_t{n};
    }
    f.whole_size = at;
    return f;
}

PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "pipelines.bin";
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxPipelineRecordBytes);
    if (!read) {
        PipelineRecordFile none;
        if (!read.missing())
            none.unread = tnrx::platform::cannot_read_line(path, read, "no pipelines are built ahead");
        return none;
    }
    PipelineRecordFile f = parse_pipeline_records(read.bytes);
    std::error_code ec;
    if (f.status == PipelineRecordStatus::kOldVersion) std::filesystem::remove(path, ec);
    // The whole records stay; a later append must not build on the torn one.
    if (f.status == PipelineRecordStatus::kTorn) std::filesystem::resize_file(path, f.whole_size, ec);
    return f;
}

namespace {

// An exclusive flock on pipelines.bin as it stands at the path: the lock of a file another
// writer has already renamed a new one over is given up and taken on the new one, so that
// each writer reads the file it replaces under that file's lock. None while there is no
// file (or it cannot be opened): the first writers of a new file cannot meet each other.
class RecordFileLock {
public:
    explicit RecordFileLock(const std::filesystem::path& path) {
        for (int tries = 0; tries < 100; ++tries) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd_ < 0) return;
            int rc;
            do rc = ::flock(fd_, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            struct stat held {
            }, now{};
            if (rc != 0 || (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
                            held.st_dev == now.st_dev && held.st_ino == now.st_ino))
                return;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RecordFileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    RecordFileLock(const RecordFileLock&) = delete;
    RecordFileLock& operator=(const RecordFileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

bool PipelineRecordLog::append_pipeline_record(const std::string& key_bytes) {
    if (folder_.empty()) return true;
    const std::filesystem::path path = folder_ / "pipelines.bin";
    // Another instance on the same folder appends as well: the file is read again under its
    // lock, and a record it holds already is not appended a second time.
    const RecordFileLock lock(path);
    tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxPipelineRecordBytes);
    std::optional<std::string> existing;
    if (read) existing = std::move(read.bytes);
    const PipelineRecordFile f = existing ? parse_pipeline_records(*existing) : PipelineRecordFile{};
    std::string bytes;
    switch (f.status) {
        case PipelineRecordStatus::kValid: bytes = std::move(*existing); break;
        case PipelineRecordStatus::kTorn: bytes = existing->substr(0, f.whole_size); break;
        // Another version stays in place with the records after it: the next prewarm
        // deletes it and a fresh file begins then.
        case PipelineRecordStatus::kOldVersion: bytes = std::move(*existing); break;
        case PipelineRecordStatus::kMissing:
        case PipelineRecordStatus::kNotOurs: bytes = fresh_header(); break;
    }
    pending_.push_back(key_bytes);
    std::set<std::string_view> in_file(f.records.begin(), f.records.end());
    bool added = false;
    for (const std::string& record : pending_) {
        if (!in_file.insert(record).second) continue;
        put_word(bytes, static_cast<uint32_t>(record.size()));
        bytes.append(record);
        added = true;
    }
    if (added) {
        tnrx::platform::WriteFileOptions options;
        options.replace.sync = false;
        options.replace.keep_permissions = false;
        const tnrx::platform::WriteError failure = tnrx::platform::write_file(path, bytes, options);
        if (failure) {
            if (report_) report_(tnrx::platform::cannot_write_line(failure));
            return false;
        }
    }
    pending_.clear();
    return true;
}

}  // namespace tnrx::gfx
