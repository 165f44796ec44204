/*
 * Encodes and decodes the record file as a string of bytes, with helpers that the appending log
 * uses as well. Parsing checks size, magic and version before it looks at a record and sums up the
 * outcome as a status. Reading from disk then acts on that status: it removes a file of another
 * version or has a torn tail cut.
 */
#include "gfx/renderer/pipeline_files/pipeline_records.h"

#include <cstring>
#include <system_error>

#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "platform/file_read.h"

namespace tnrx::gfx {
namespace {

constexpr char kMagic[8] = {'T', 'N', 'R', 'X', 'P', 'I', 'P', 'E'};

// The caller must make sure that four bytes exist at this offset. memcpy is used because a record
// of odd length leaves the next word unaligned.
uint32_t word_at(std::string_view bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void put_word(std::string& bytes, uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

std::string pipeline_record_header() {
    std::string h(kMagic, sizeof kMagic);
    put_word(h, kPipelineRecordVersion);
    return h;
}

void put_pipeline_record(std::string& bytes, std::string_view record) {
    put_word(bytes, static_cast<uint32_t>(record.size()));
    bytes.append(record);
}

bool has_pipeline_record_magic(std::string_view bytes) {
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

// `at` must not lie past the end, or the unsigned subtraction wraps. Example from offset 0: 11
// bytes hold length 3, its 3 bytes, then length 5 with nothing after it. The first record moves
// `at` to 7; there 0 bytes remain for 5, so the loop stops and 7 is returned.
size_t parse_record_body(std::string_view bytes, size_t at, std::vector<std::string>& records) {
    // A record cut short (a length, or its bytes) ends the whole ones where it starts.
    while (bytes.size() - at >= 4 && bytes.size() - at - 4 >= word_at(bytes, at)) {
        const uint32_t n = word_at(bytes, at);
        records.emplace_back(bytes.substr(at + 4, n));
        // Widened first, since 4 plus a length near the 32-bit maximum could wrap.
        at += 4 + size_t{n};
    }
    return at;
}

PipelineRecordFile parse_pipeline_records(const std::string& bytes) {
    PipelineRecordFile f;
    // The size test also covers the version read below: 8 bytes of magic and 4 of version make 12.
    if (bytes.size() < kPipelineRecordHeaderSize || !has_pipeline_record_magic(bytes)) {
        f.status = PipelineRecordStatus::kNotOurs;
        return f;
    }
    if (word_at(bytes, 8) != kPipelineRecordVersion) {
        f.status = PipelineRecordStatus::kOldVersion;
        return f;
    }
    f.whole_size = parse_record_body(bytes, kPipelineRecordHeaderSize, f.records);
    // A header alone counts as valid, with no records.
    f.status = f.whole_size == bytes.size() ? PipelineRecordStatus::kValid : PipelineRecordStatus::kTorn;
    return f;
}

PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "pipelines.bin";
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxPipelineRecordBytes);
    if (!read) {
        PipelineRecordFile none;
        if (!read.missing())
            none.unread = tnrx::platform::cannot_read_text(path, read, "no pipelines are built ahead");
        return none;
    }
    PipelineRecordFile f = parse_pipeline_records(read.bytes);
    // Taking an error code keeps a failed removal from throwing; the file is then simply found
    // again by the next read.
    std::error_code ec;
    if (f.status == PipelineRecordStatus::kOldVersion) std::filesystem::remove(path, ec);
    // The whole records stay; a later append must not build on the torn one.
    if (f.status == PipelineRecordStatus::kTorn) cut_torn_pipeline_records(path);
    return f;
}

}  // namespace tnrx::gfx
