// pipelines.bin in the pipeline folder: the header "TNRXPIPE" and u32 version 2, then
// records (u32 length, that many key bytes) until the end, little-endian. The key bytes
// are opaque here. A file is used whole or not at all: a short or foreign file is left
// alone and used for nothing; a file of another version or with a torn record is deleted
// and used for nothing. Appending rewrites the file through a temporary and a rename, so
// a crash never leaves a torn record that later appends would build on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tnrx::gfx {

constexpr uint32_t kPipelineRecordVersion = 2;

enum class PipelineRecordStatus {
    kMissing,     // no file (or it cannot be read)
    kNotOurs,     // shorter than the header or another magic: left in place
    kOldVersion,  // our magic, another version: deleted
    kTorn,        // a record runs past the end: deleted
    kValid,
};

struct PipelineRecordFile {
    PipelineRecordStatus status = PipelineRecordStatus::kMissing;
    std::vector<std::string> records;  // only for a valid file, in file order
};

// Parses the bytes of a pipelines.bin (deletes nothing).
PipelineRecordFile parse_pipeline_records(const std::string& bytes);

// Reads folder/pipelines.bin and deletes it when it is of another version or torn.
PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder);

// The appender the draw calls after it created a pipeline (on the drawing thread). It
// keeps the file's bytes after its first append; a file that is not valid then is
// replaced by a fresh one. Nothing happens while the folder is empty. False when the
// file could not be written (the record is kept for the next write).
class PipelineRecordLog {
public:
    explicit PipelineRecordLog(std::filesystem::path folder = {}) : folder_(std::move(folder)) {}
    bool append_pipeline_record(const std::string& key_bytes);

private:
    std::filesystem::path folder_;
    std::optional<std::string> bytes_;
};

}  // namespace tnrx::gfx
