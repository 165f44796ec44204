// pipelines.bin in the pipeline folder: the header "TNRXPIPE" and u32 version 2, then
// records (u32 length, that many key bytes) until the end, little-endian. The key bytes
// are opaque here. A short or foreign file is left alone and used for nothing; a file of
// another version is deleted by the reader and used for nothing. A torn last record (or
// stray bytes after the last whole one) is cut off and the records before it are used.
// Appending rewrites the file through a temporary and a rename, so a crash never leaves a
// torn record that later appends would build on. A key is recorded once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tnrx::gfx {

constexpr uint32_t kPipelineRecordVersion = 2;
// Far above what thousands of pipelines take: a file larger is no record file of ours.
inline constexpr uint64_t kMaxPipelineRecordBytes = 64u << 20;

enum class PipelineRecordStatus {
    kMissing,     // no file (or it cannot be read: unread says why)
    kNotOurs,     // shorter than the header or another magic: left in place
    kOldVersion,  // our magic, another version: deleted
    kTorn,        // the last record runs past the end: cut off, the whole ones used
    kValid,
};

struct PipelineRecordFile {
    PipelineRecordStatus status = PipelineRecordStatus::kMissing;
    std::vector<std::string> records;  // for a valid or torn file, in file order
    size_t whole_size = 0;             // bytes up to the end of the last whole record
    std::string unread;  // "cannot read <path>: <reason>; ..." for a file there that was not read
};

// Parses the bytes of a pipelines.bin (deletes nothing).
PipelineRecordFile parse_pipeline_records(const std::string& bytes);

// Reads folder/pipelines.bin; deletes it when it is of another version and cuts a torn
// tail off.
PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder);

// The appender the draw calls after it created a pipeline (on the drawing thread). Each
// append reads the file again under its lock, since another instance on the same folder
// may have appended meanwhile, and adds the record only when the file does not hold it
// yet; a torn tail is dropped, a file of another version is kept with the records after
// it, a short or foreign file is replaced by a fresh one. Nothing happens while the folder
// is empty. False when the file could not be written (the record is kept for the next
// write); `report`, when set, is then given "cannot write <path>: <reason>".
class PipelineRecordLog {
public:
    explicit PipelineRecordLog(std::filesystem::path folder = {},
                               std::function<void(const std::string&)> report = {})
        : folder_(std::move(folder)), report_(std::move(report)) {}
    bool append_pipeline_record(const std::string& key_bytes);

private:
    std::filesystem::path folder_;
    std::function<void(const std::string&)> report_;
    std::vector<std::string> pending_;  // appended, not yet written
};

}  // namespace tnrx::gfx
