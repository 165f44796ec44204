// Converting a draw's big-endian vertices (65,536 vertices of position 32:32:32 float,
// colour 8:8:8:8, texture coordinates 16:16 float, stride 20) and indices (196,608
// 16-bit big-endian), each as a cache miss (hash, convert, place) and as a cache hit
// (hash only), beside copying the same guest bytes with a byte swap. Throughput is
// counted in guest bytes; the ratios compare each conversion with the swap-copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/renderer/streams/index_conversion.h"
#include "gfx/renderer/streams/vertex_streams.h"
#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;

namespace {

constexpr uint32_t kVertices = 65536, kStride = 20, kIndices = 3 * kVertices;
constexpr uint32_t kVertexAddress = 0x10000000, kIndexAddress = 0x18000000;
constexpr size_t kVertexBytes = size_t(kVertices) * kStride, kIndexBytes = size_t(kIndices) * 2;

// Placement into one preallocated buffer, reused every iteration (as a frame slot's
// streaming memory and the arena would be).
class RingPlacement : public GpuPlacement {
public:
    StreamSpan stream_alloc(uint64_t size, uint64_t) override {
        if (memory_.size() < size) memory_.resize(size);
        return {reinterpret_cast<VkBuffer>(uintptr_t(1)), 0, memory_.data()};
    }
    StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2, VkAccessFlags2) override {
        StreamSpan s = stream_alloc(size, 16);
        std::memcpy(s.host, data, size);
        return {s.buffer, 0, nullptr};
    }
    uint64_t frame_counter() const override { return frame; }
    uint64_t frame = 0;

private:
    std::vector<uint8_t> memory_;
};

struct Scene {
    GuestSpace guest;
    DrawState state;
    FetchAttrib position{{0, 0, 0, 0x11, 0, 0, 0x00010203, 2}};
    FetchAttrib colour{{1, 0, 12, 0x0A, 0, 0, 0x00010203, 0}};
    FetchAttrib uv{{2, 0, 16, 0x08, 0, 0, 0x00010203, 1}};
    std::vector<const FetchAttrib*> attributes{&position, &colour, &uv};

    Scene() {
        std::vector<uint8_t> bytes(kVertexBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
        guest.put(kVertexAddress, bytes);
        std::vector<uint8_t> indices(kIndexBytes);
        for (uint32_t i = 0; i < kIndices; ++i) {
            const uint32_t v = (i * 7) % kVertices;
            indices[2 * i] = uint8_t(v >> 8);
            indices[2 * i + 1] = uint8_t(v);
        }
        guest.put(kIndexAddress, indices);
        state.vertex_buffers[0] = {kVertexAddress, 0, kStride};
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_SwapCopyVertexBytes(benchmark::State& state) {
    const uint8_t* src = scene().guest.base() + kVertexAddress;
    std::vector<uint32_t> dst(kVertexBytes / 4);
    for (auto _ : state) {
        for (size_t i = 0; i < dst.size(); ++i) {
            uint32_t w;
            std::memcpy(&w, src + 4 * i, 4);
            dst[i] = __builtin_bswap32(w);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes));
}

void BM_ConvertVertices(benchmark::State& state) {
    Scene& s = scene();
    RingPlacement gpu;
    VertexStreamCache cache;
    const uint32_t first = 0;
    VertexStreamContext ctx{cache, gpu, s.guest.base(), &first, s.state};
    VertexStream out;
    for (auto _ : state) {
        cache.clear();  // every iteration a miss
        convert_vertex_streams(ctx, s.attributes, kVertices, false, false, out);
        benchmark::DoNotOptimize(out.buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes));
}

void BM_CachedVertices(benchmark::State& state) {
    Scene& s = scene();
    RingPlacement gpu;
    VertexStreamCache cache;
    const uint32_t first = 0;
    VertexStreamContext ctx{cache, gpu, s.guest.base(), &first, s.state};
    VertexStream out;
    convert_vertex_streams(ctx, s.attributes, kVertices, false, false, out);
    for (auto _ : state) {
        convert_vertex_streams(ctx, s.attributes, kVertices, false, false, out);
        benchmark::DoNotOptimize(out.buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kVertexBytes));
}

void BM_SwapCopyIndexBytes(benchmark::State& state) {
    const uint8_t* src = scene().guest.base() + kIndexAddress;
    std::vector<uint16_t> dst(kIndices);
    for (auto _ : state) {
        for (size_t i = 0; i < dst.size(); ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            dst[i] = __builtin_bswap16(v);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kIndexBytes));
}

DrawParams index_draw() {
    DrawParams p;
    p.mode = 4;
    p.indexed = 1;
    p.count = kIndices;
    p.index_type = 4;
    p.index_buffer = kIndexAddress;
    return p;
}

void BM_ConvertIndices(benchmark::State& state) {
    Scene& s = scene();
    IndexCache cache;
    const DrawParams p = index_draw();
    for (auto _ : state) {
        for (auto& [key, entry] : cache.entries) entry.valid = false;  // every iteration a miss
        const IndexConversion r = convert_indices(cache, s.guest.base(), p, 0);
        benchmark::DoNotOptimize(r.entry);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kIndexBytes));
}

void BM_CachedIndices(benchmark::State& state) {
    Scene& s = scene();
    IndexCache cache;
    const DrawParams p = index_draw();
    convert_indices(cache, s.guest.base(), p, 0);
    for (auto _ : state) {
        const IndexConversion r = convert_indices(cache, s.guest.base(), p, 0);
        benchmark::DoNotOptimize(r.entry);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kIndexBytes));
}

BENCHMARK(BM_SwapCopyVertexBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwapCopyIndexBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertIndices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedIndices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_ConvertVertices", "BM_SwapCopyVertexBytes", false},
                                          {"BM_CachedVertices", "BM_SwapCopyVertexBytes", false},
                                          {"BM_ConvertIndices", "BM_SwapCopyIndexBytes", false},
                                          {"BM_CachedIndices", "BM_SwapCopyIndexBytes", false}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
