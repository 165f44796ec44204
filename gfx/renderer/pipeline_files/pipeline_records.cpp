#include "gfx/renderer/pipeline_files/pipeline_records.h"

#include <cstring>
#include <system_error>

#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "platform/file_read.h"

namespace tnrx::gfx {
namespace {

constexpr char kMagic[8] = {'T', 'N', 'R', 'X', 'P', 'I', 'P', 'E'};

uint32_t word_at(std::string_view bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

}  // namespace

std::string pipeline_record_header() {
    std::string h(kMagic, sizeof kMagic);
    const uint32_t version = kPipelineRecordVersion;
    h.append(reinterpret_cast<const char*>(&version), 4);
    return h;
}

bool has_pipeline_record_magic(std::string_view bytes) {
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

size_t parse_record_body(std::string_view bytes, size_t at, std::vector<std::string>& records) {
    // A record cut short (a length, or its bytes) ends the whole ones where it starts.
    while (bytes.size() - at >= 4 && bytes.size() - at - 4 >= word_at(bytes, at)) {
        const uint32_t n = word_at(bytes, at);
        records.emplace_back(bytes.substr(at + 4, n));
        at += 4 + size_t{n};
    }
    return at;
}

PipelineRecordFile parse_pipeline_records(const std::string& bytes) {
    PipelineRecordFile f;
    if (bytes.size() < kPipelineRecordHeaderSize || !has_pipeline_record_magic(bytes)) {
        f.status = PipelineRecordStatus::kNotOurs;
        return f;
    }
    if (word_at(bytes, 8) != kPipelineRecordVersion) {
        f.status = PipelineRecordStatus::kOldVersion;
        return f;
    }
    f.whole_size = parse_record_body(bytes, kPipelineRecordHeaderSize, f.records);
    f.status = f.whole_size == bytes.size() ? PipelineRecordStatus::kValid : PipelineRecordStatus::kTorn;
    return f;
}

PipelineRecordFile read_pipeline_records(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "pipelines.bin";
    const std::optional<std::string> bytes = tnrx::platform::read_regular_file(path);
    if (!bytes) return {};
    PipelineRecordFile f = parse_pipeline_records(*bytes);
    std::error_code ec;
    if (f.status == PipelineRecordStatus::kOldVersion) std::filesystem::remove(path, ec);
    // The whole records stay; a later append must not build on the torn one.
    if (f.status == PipelineRecordStatus::kTorn) cut_torn_pipeline_records(path);
    return f;
}

}  // namespace tnrx::gfx
