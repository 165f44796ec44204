#include "gfx/renderer/pipeline_files/pipeline_record_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "gfx/renderer/pipeline_files/pipeline_records.h"
#include "platform/file_write.h"

namespace tnrx::gfx {
namespace {

constexpr int kNotRegular = -1;

// The descriptor still reaches the file at the path (another writer may have replaced it,
// or a prewarm deleted it); without follow_link, the path must be the file itself, not a
// link to it.
bool is_file_at(int fd, const std::filesystem::path& path, bool follow_link = true) {
    struct stat held {
    }, now{};
    const int at_path = follow_link ? ::stat(path.c_str(), &now) : ::lstat(path.c_str(), &now);
    return ::fstat(fd, &held) == 0 && at_path == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino;
}

// Waits for the exclusive lock; true when it is held on the file still at the path. Where
// flock is not supported the writer goes on without it, as the only writer it can know.
bool lock_at(int fd, const std::filesystem::path& path) {
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return is_file_at(fd, path);
}

// Bytes [from, to) of the file: 0, or the errno of the read.
int read_range(int fd, off_t from, off_t to, std::string& out) {
    out.resize(size_t(to - from));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, from + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;  // cut meanwhile by a writer that did not take the lock
        done += size_t(n);
    }
    out.resize(done);
    return 0;
}

// Writes all of `bytes` at the end: 0, or the errno of the write that failed.
int append_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += size_t(n);
    }
    return 0;
}

off_t size_of(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

PipelineRecordLog::PipelineRecordLog(std::filesystem::path folder,
                                     std::function<void(const std::string&)> report)
    : folder_(std::move(folder)), report_(std::move(report)) {}

PipelineRecordLog::~PipelineRecordLog() { close_file(); }

PipelineRecordLog::PipelineRecordLog(PipelineRecordLog&& other) noexcept { *this = std::move(other); }

PipelineRecordLog& PipelineRecordLog::operator=(PipelineRecordLog&& other) noexcept {
    if (this == &other) return *this;
    close_file();
    folder_ = std::move(other.folder_);
    report_ = std::move(other.report_);
    pending_ = std::move(other.pending_);
    fd_ = std::exchange(other.fd_, -1);
    in_file_ = std::move(other.in_file_);
    read_to_ = std::exchange(other.read_to_, 0);
    foreign_ = std::exchange(other.foreign_, false);
    return *this;
}

void PipelineRecordLog::close_file() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_file_.clear();
    read_to_ = 0;
    foreign_ = false;
}

bool PipelineRecordLog::fail(const std::filesystem::path& path, int error) {
    if (report_) {
        if (error == kNotRegular) report_("cannot write " + path.string() + ": Not a regular file");
        else report_(tnrx::platform::cannot_write_line(tnrx::platform::WriteError{path, error}));
    }
    return false;
}

int PipelineRecordLog::lock_file(const std::filesystem::path& path) {
    for (int tries = 0;; ++tries) {
        if (fd_ < 0) {
            // Without blocking: a FIFO in its place is opened (and refused) at once.
            fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd_ < 0) return errno;
            struct stat st {};
            const int error = ::fstat(fd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegular;
            if (error != 0) {
                close_file();
                return error;
            }
        }
        // Should writers keep replacing the file, the last one opened is written.
        if (lock_at(fd_, path) || tries == 100) return 0;
        close_file();
    }
}

int PipelineRecordLog::read_new_records() {
    const off_t size = size_of(fd_);
    if (size < 0) return errno;
    // Shorter than what was read: not the records this writer knows.
    if (size < read_to_) {
        in_file_.clear();
        read_to_ = 0;
    }
    foreign_ = false;
    if (read_to_ == 0 && size > 0) {
        std::string header;
        if (const int error = read_range(fd_, 0, std::min<off_t>(size, kPipelineRecordHeaderSize), header))
            return error;
        foreign_ = header.size() < kPipelineRecordHeaderSize || !has_pipeline_record_magic(header);
        if (foreign_) return 0;
        read_to_ = kPipelineRecordHeaderSize;
    }
    if (size <= read_to_) return 0;
    std::string tail;
    if (const int error = read_range(fd_, read_to_, size, tail)) return error;
    std::vector<std::string> records;
    const size_t whole = parse_record_body(tail, 0, records);
    for (std::string& r : records) in_file_.insert(std::move(r));
    read_to_ += off_t(whole);
    // Under the lock no one is appending: a tear is what a killed writer left.
    if (read_to_ < size && ::ftruncate(fd_, read_to_) != 0) return errno;
    return 0;
}

bool PipelineRecordLog::write_new(const std::filesystem::path& path,
                                  const std::vector<const std::string*>& added) {
    std::string bytes = read_to_ == 0 ? pipeline_record_header() : std::string();
    for (const std::string* r : added) put_pipeline_record(bytes, *r);
    std::vector<std::string> unwritten;
    for (const std::string* r : added) unwritten.push_back(*r);

    if (foreign_) {
        // Replaced whole, so that a failure leaves what was there.
        tnrx::platform::WriteFileOptions options;
        options.replace.sync = false;
        options.replace.keep_permissions = false;
        const tnrx::platform::WriteError failure = tnrx::platform::write_file(path, bytes, options);
        close_file();  // the next append opens the new file
        if (failure) {
            pending_ = std::move(unwritten);
            if (report_) report_(tnrx::platform::cannot_write_line(failure));
            return false;
        }
        pending_.clear();
        return true;
    }

    const off_t before = read_to_;
    if (const int error = append_all(fd_, bytes)) {
        // Nothing of a failed append stays, not even a part of a record (on a full disk).
        if (::ftruncate(fd_, before) == 0 && before == 0) {
            // A file this append would have begun: gone again, unless the path is a link.
            if (is_file_at(fd_, path, false)) ::unlink(path.c_str());
            close_file();
        }
        pending_ = std::move(unwritten);
        return fail(path, error);
    }
    for (std::string& r : unwritten) in_file_.insert(std::move(r));
    read_to_ = before + off_t(bytes.size());
    pending_.clear();
    return true;
}

bool PipelineRecordLog::append_pipeline_record(const std::string& key_bytes) {
    if (folder_.empty()) return true;
    const std::filesystem::path path = folder_ / "pipelines.bin";
    pending_.push_back(key_bytes);
    if (const int error = lock_file(path)) return fail(path, error);
    struct Unlock {
        const int& fd;
        ~Unlock() {
            if (fd >= 0) ::flock(fd, LOCK_UN);
        }
    } unlock{fd_};
    if (const int error = read_new_records()) {
        close_file();
        return fail(path, error);
    }
    std::vector<const std::string*> added;
    for (const std::string& r : pending_) {
        const bool known =
            in_file_.count(r) != 0 ||
            std::any_of(added.begin(), added.end(), [&](const std::string* a) { return *a == r; });
        if (!known) added.push_back(&r);
    }
    if (added.empty()) {
        pending_.clear();
        return true;
    }
    return write_new(path, added);
}

void cut_torn_pipeline_records(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lock_at(fd, path)) {
        const off_t size = size_of(fd);
        if (size < 0 || read_range(fd, 0, size, bytes) != 0) bytes.clear();
        const PipelineRecordFile f = parse_pipeline_records(bytes);
        if (f.status == PipelineRecordStatus::kTorn) (void)::ftruncate(fd, off_t(f.whole_size));
    }
    ::close(fd);
}

}  // namespace tnrx::gfx
