// Converting a draw's big-endian vertices (65,536 vertices of position 32:32:32 float,
// colour 8:8:8:8, texture coordinates 16:16 float, stride 20) and indices (196,608
// 16-bit big-endian), each as a cache miss (the same stream with new bytes: hash,
// convert, place) and as a cache hit
// (hash only), beside a hand-written conversion of the same layout (vertices: hash and
// write the same 48 bytes per vertex) and a swap-copy (indices). Throughput is counted in
// guest bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/renderer/streams/content_hash.h"
#include "gfx/renderer/streams/index_conversion.h"
#include "gfx/renderer/streams/vertex_format.h"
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

// What a hand-written conversion of this one layout does on a miss: hash the guest bytes,
// then write the same 48 bytes per vertex (position x, y, z and 1.0; the four colour bytes
// as unit floats; both halves widened, 0 and 1.0) straight into the destination.
void BM_PlainConvertVertices(benchmark::State& state) {
    const uint8_t* src = scene().guest.base() + kVertexAddress;
    std::vector<uint32_t> dst(size_t(kVertices) * 12);
    uint32_t unorm[256];
    for (int v = 0; v < 256; ++v) {
        const float f = float(v) / 255.0f;
        std::memcpy(&unorm[v], &f, 4);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(content_hash64(src, kVertexBytes));
        const uint8_t* p = src;
        uint32_t* o = dst.data();
        for (uint32_t v = 0; v < kVertices; ++v, p += kStride, o += 12) {
            uint32_t w[3];
            std::memcpy(w, p, 12);
            o[0] = __builtin_bswap32(w[0]), o[1] = __builtin_bswap32(w[1]), o[2] = __builtin_bswap32(w[2]);
            o[3] = 0x3F800000u;
            for (int c = 0; c < 4; ++c) o[4 + c] = unorm[p[12 + c]];
            uint16_t h[2];
            std::memcpy(h, p + 16, 4);
            o[8] = half_to_float_bits(__builtin_bswap16(h[0]));
            o[9] = half_to_float_bits(__builtin_bswap16(h[1]));
            o[10] = 0, o[11] = 0x3F800000u;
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
    uint8_t* changing = s.guest.base() + kVertexAddress + kVertexBytes - 5;  // the last colour byte
    for (auto _ : state) {
        *changing ^= 1;  // new vertex data every iteration, as a stream rewritten every frame: a miss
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

BENCHMARK(BM_PlainConvertVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwapCopyIndexBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertIndices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedIndices)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tnrx::bench::MedianReporter reporter({{"BM_ConvertVertices", "BM_PlainConvertVertices", false},
                                          {"BM_CachedVertices", "BM_PlainConvertVertices", false},
                                          {"BM_ConvertIndices", "BM_SwapCopyIndexBytes", false},
                                          {"BM_CachedIndices", "BM_SwapCopyIndexBytes", false}});
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
