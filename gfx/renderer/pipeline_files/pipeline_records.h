// pipelines.bin in the pipeline folder: the header "TNRXPIPE" and u32 version 2, then
// records (u32 length, that many key bytes) until the end, little-endian. The key bytes
// are opaque here. A short or foreign file is left alone and used for nothing; a file of
// another version is deleted by the reader and used for nothing. A torn last record (or
// stray bytes after the last whole one) is cut off and the records before it are used.
// Appending: pipeline_record_log.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::gfx {

constexpr uint32_t kPipelineRecordVersion = 2;
constexpr size_t kPipelineRecordHeaderSize = 12;

// The header a new file begins with.
std::string pipeline_record_header();
// The bytes begin with the magic (of any version).
bool has_pipeline_record_magic(std::string_view bytes);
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
                         // (the path as it is: the renderer's warnings escape the line)
};

// Parses the bytes of a pipelines.bin (deletes nothing).
PipelineRecordFile parse_pipeline_records(const std::string& bytes);

// Appends one record (its length, then its bytes) to `bytes`.
void put_pipeline_record(std::string& bytes, std::string_view record);

// The whole records of `bytes` from offset `at` on (a part of a file's records), appended
// to `records` in file order; returns the offset just after the last whole one.
size_t parse_record_body(std::string_view bytes, size_t at, std::vector<std::string>& records);

// Reads folder/pipelines.bin; deletes it when it is of another version and cuts a torn
// tail off.
PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder);

}  // namespace tnrx::gfx
