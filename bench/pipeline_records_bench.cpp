// One append of a new 124-byte key to a pipelines.bin that holds 20, 200 or 2,000 records,
// by the appender, against the way earlier versions appended (read the whole file under its
// lock, add the key, write it whole through a temporary and a rename), kept here only as
// the baseline. Every 20 appends the file is made again with its count of records and the
// writer starts afresh (untimed; the first append, which reads the whole file once per
// run, is untimed too), so the file holds the count to within 20 records when an append
// is timed. Ratios: each count against 20 records, for both ways, and the appender
// against the baseline at the same count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "gfx/renderer/pipeline_files/pipeline_records.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "tests/fixtures/temp_folder.h"

using namespace tnrx::gfx;

namespace {

constexpr int64_t kCounts[] = {20, 200, 2000};
constexpr int kAppendsPerFile = 20;

std::string key(uint64_t n) {
    std::string k(124, '\0');
    std::memcpy(k.data(), &n, sizeof n);
    return k;
}

void make_file(const std::filesystem::path& folder, int64_t count) {
    std::string bytes = pipeline_record_header();
    for (int64_t i = 0; i < count; ++i) put_pipeline_record(bytes, key(uint64_t(i)));
    std::ofstream(folder / "pipelines.bin", std::ios::binary | std::ios::trunc) << bytes;
}

// The earlier appender: a flock on the file as it stands at the path, then the whole file
// read, the key added when it is new, and the file written whole.
class WholeRewriteLog {
public:
    explicit WholeRewriteLog(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool append_pipeline_record(const std::string& key_bytes) {
        const std::filesystem::path path = folder_ / "pipelines.bin";
        const int fd = lock(path);
        tnrx::platform::FileRead existing = tnrx::platform::read_regular_file(path, kMaxPipelineRecordBytes);
        const PipelineRecordFile f = existing ? parse_pipeline_records(existing.bytes) : PipelineRecordFile{};
        std::string bytes =
            f.status == PipelineRecordStatus::kValid ? std::move(existing.bytes) : pipeline_record_header();
        const std::set<std::string_view> in_file(f.records.begin(), f.records.end());
        bool ok = true;
        if (!in_file.count(key_bytes)) {
            put_pipeline_record(bytes, key_bytes);
            tnrx::platform::WriteFileOptions options;
            options.replace.sync = false;
            options.replace.keep_permissions = false;
            ok = !tnrx::platform::write_file(path, bytes, options);
        }
        if (fd >= 0) ::close(fd);
        return ok;
    }

private:
    static int lock(const std::filesystem::path& path) {
        for (int tries = 0; tries < 100; ++tries) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) return -1;
            int rc;
            do rc = ::flock(fd, LOCK_EX);
            while (rc != 0 && errno == EINTR);
            struct stat held {
            }, now{};
            if (rc != 0 || (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
                            held.st_dev == now.st_dev && held.st_ino == now.st_ino))
                return fd;
            ::close(fd);
        }
        return -1;
    }
    std::filesystem::path folder_;
};

template <typename Log>
void append_at(benchmark::State& state) {
    const int64_t count = state.range(0);
    TempFolder tmp;
    std::optional<Log> log;
    uint64_t next = uint64_t(count);
    int since_made = kAppendsPerFile;
    for (auto _ : state) {
        if (since_made == kAppendsPerFile) {
            state.PauseTiming();
            log.reset();
            make_file(tmp.path(), count);
            log.emplace(tmp.path());
            if (!log->append_pipeline_record(key(next++))) state.SkipWithError("append failed");
            since_made = 0;
            state.ResumeTiming();
        }
        if (!log->append_pipeline_record(key(next++))) state.SkipWithError("append failed");
        ++since_made;
    }
}

void BM_Append(benchmark::State& state) { append_at<PipelineRecordLog>(state); }
void BM_AppendWholeRewrite(benchmark::State& state) { append_at<WholeRewriteLog>(state); }

void counts(benchmark::internal::Benchmark* b) {
    for (int64_t n : kCounts) b->Arg(n);
}
BENCHMARK(BM_Append)->Apply(counts);
BENCHMARK(BM_AppendWholeRewrite)->Apply(counts);

}  // namespace

int main(int argc, char** argv) {
    std::vector<tnrx::bench::Ratio> ratios;
    for (const char* way : {"BM_Append", "BM_AppendWholeRewrite"})
        for (int64_t n : {200, 2000})
            ratios.push_back({std::string(way) + "/" + std::to_string(n), std::string(way) + "/20", false});
    for (int64_t n : kCounts)
        ratios.push_back(
            {"BM_Append/" + std::to_string(n), "BM_AppendWholeRewrite/" + std::to_string(n), true});
    tnrx::bench::MedianReporter reporter(std::move(ratios));
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
