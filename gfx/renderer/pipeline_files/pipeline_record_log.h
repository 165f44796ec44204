// Appending to pipelines.bin (its format: pipeline_records.h) from any number of instances
// on one folder, at a cost that does not grow with the records the file holds.
//
// Every writer takes an exclusive flock on pipelines.bin itself, opened (and made when
// missing) before the lock is taken: the first writers of a new file meet on the one file
// the kernel made for them. Records are appended in place, so the file keeps its identity
// and its lock; a writer keeps it open between appends, with the keys it holds and how far
// it has read, and reads only what others appended since. The folder's own flock is not
// used: it belongs to the rewrites and the start's sweep of temporaries, and a capture
// streaming into the folder holds it for as long as it runs.
//
// A torn record (a writer killed mid-append) is cut off under the lock before anything is
// appended after it. A short or foreign file is replaced whole by a fresh one; a file of
// another version is appended to as it is (the next prewarm deletes it). Only a regular
// file is a record file: a folder, a FIFO or a device in its place is refused, and never
// waited for.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tnrx::gfx {

// The appender the draw calls after it created a pipeline (on the drawing thread). A key
// is added only when the file does not hold it yet. Nothing happens while the folder is
// empty. False when the file could not be written: nothing of the failed append stays in
// the file, the record is kept for the next append, and `report` (when set) is given
// "cannot write <path>: <reason>".
class PipelineRecordLog {
public:
    explicit PipelineRecordLog(std::filesystem::path folder = {},
                               std::function<void(const std::string&)> report = {});
    ~PipelineRecordLog();
    PipelineRecordLog(PipelineRecordLog&& other) noexcept;
    PipelineRecordLog& operator=(PipelineRecordLog&& other) noexcept;
    PipelineRecordLog(const PipelineRecordLog&) = delete;
    PipelineRecordLog& operator=(const PipelineRecordLog&) = delete;

    bool append_pipeline_record(const std::string& key_bytes);

private:
    int lock_file(const std::filesystem::path& path);  // errno, or -1: not a regular file
    int read_new_records();                            // errno of a failed read or cut
    bool write_new(const std::filesystem::path& path, const std::vector<const std::string*>& added);
    void close_file();
    bool fail(const std::filesystem::path& path, int error);

    std::filesystem::path folder_;
    std::function<void(const std::string&)> report_;
    std::vector<std::string> pending_;  // appended, not yet written
    int fd_ = -1;                       // the file at the path, kept open between appends
    std::unordered_set<std::string> in_file_;
    off_t read_to_ = 0;     // end of the last whole record read; 0: not even the header
    bool foreign_ = false;  // the file is short or of another magic: to be replaced
};

// Cuts a torn last record off the pipelines.bin at `path` under the appenders' lock, when
// the file still ends in one once the lock is held (it may have been a record being
// appended then).
void cut_torn_pipeline_records(const std::filesystem::path& path);

}  // namespace tnrx::gfx
