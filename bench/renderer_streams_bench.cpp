// Converting a draw's big-endian vertices (position 32:32:32 float, colour 8:8:8:8, texture
// coordinates 16:16 float, stride 20) and its 16-bit big-endian indices (three per vertex)
// at 1K to 1M vertices, through the renderer's own streaming memory and arena (a Vulkan
// device: lavapipe, VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json), beside
// the plain loops doing the same work into the same kind of memory:
//   vertices, new data every frame (hash, convert, place), the same data every frame (a
//   hit served from the arena) and a hit the caller reads on the CPU (streamed), against
//   hashing the guest bytes and writing the same 48 bytes per vertex into streaming memory;
//   indices, a miss and a hit, against hashing the guest bytes and writing each index
//   swapped and widened to 32 bits into a host list.
// One iteration is one conversion; a frame ends after every 1M vertices' worth (or after each
// one at 1M), untimed: only the conversion is timed, not the submission and the wait for
// it. Throughput is counted in guest bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/present/presenter.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/streams/content_hash.h"
#include "gfx/renderer/streams/index_conversion.h"
#include "gfx/renderer/streams/vertex_format.h"
#include "gfx/renderer/streams/vertex_streams.h"
#include "tests/gfx/renderer/streams_fixture.h"

using namespace tnrx::gfx;

namespace {

constexpr uint32_t kMaxVertices = 1u << 20, kStride = 20, kIndicesPerVertex = 3;
constexpr uint32_t kVertexAddress = 0x10000000, kIndexAddress = 0x18000000;
constexpr size_t kMaxVertexBytes = size_t(kMaxVertices) * kStride;
constexpr size_t kMaxIndexBytes = size_t(kMaxVertices) * kIndicesPerVertex * 2;

struct World {
    Presenter presenter;
    GuestSpace guest;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vanteo_streams_bench";
    std::unique_ptr<Renderer> owner;
    VkRenderer* vk = nullptr;
    DrawState state;
    FetchAttrib position{{0, 0, 0, 0x11, 0, 0, 0x00010203, 2}};
    FetchAttrib colour{{1, 0, 12, 0x0A, 0, 0, 0x00010203, 0}};
    FetchAttrib uv{{2, 0, 16, 0x08, 0, 0, 0x00010203, 1}};
    std::vector<const FetchAttrib*> attributes{&position, &colour, &uv};

    bool open() {
        std::vector<uint8_t> bytes(kMaxVertexBytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
        guest.put(kVertexAddress, bytes);
        // Triangles over the vertices in a scattered order: index i names vertex
        // (i * 7) mod 65535, never the restart index.
        std::vector<uint8_t> indices(kMaxIndexBytes);
        for (size_t i = 0; i < kMaxIndexBytes / 2; ++i) {
            const uint32_t v = uint32_t(i * 7) % 65535u;
            indices[2 * i] = uint8_t(v >> 8);
            indices[2 * i + 1] = uint8_t(v);
        }
        guest.put(kIndexAddress, indices);
        state.vertex_buffers[0] = {kVertexAddress, 0, kStride};
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!presenter.presenter_open("Vanteo", 64, 64, true)) return false;
        create_vk_renderer(owner, *presenter.vulkan_context(), guest.base(), folder, nullptr);
        if (!owner) return false;
        vk = static_cast<VkRenderer*>(owner.get());
        return true;
    }
    // The frame's end, untimed: the slot's memory is handed out again two frames later.
    void next_frame() {
        vk->submit_frame_slot();
        vk->wait_last_submission();
    }
    // Ends the frame once the iterations since its start reach 1M vertices.
    void count_frame(uint32_t n, uint64_t& in_frame) {
        in_frame += n;
        if (in_frame < kMaxVertices) return;
        next_frame();
        in_frame = 0;
    }
    ~World() {
        owner.reset();
        std::filesystem::remove_all(folder);
    }
};

World* g_world = nullptr;

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plain loop of this one layout: hash the guest bytes, then write the same 48 bytes per
// vertex (position x, y, z and 1.0; the four colour bytes as unit floats; both halves
// widened, 0 and 1.0) straight into the frame's streaming memory.
void BM_PlainVertices(benchmark::State& state) {
    World& w = *g_world;
    const uint32_t n = uint32_t(state.range(0));
    const uint8_t* src = w.guest.base() + kVertexAddress;
    uint32_t unorm[256];
    for (int v = 0; v < 256; ++v) {
        const float f = float(v) / 255.0f;
        std::memcpy(&unorm[v], &f, 4);
    }
    uint64_t in_frame = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(content_hash64(src, size_t(n) * kStride));
        const BufferSpan span = w.vk->stream_alloc(uint64_t(n) * 48, 16);
        const uint8_t* p = src;
        uint32_t* o = reinterpret_cast<uint32_t*>(span.pointer);
        for (uint32_t v = 0; v < n; ++v, p += kStride, o += 12) {
            uint32_t x[3];
            std::memcpy(x, p, 12);
            o[0] = __builtin_bswap32(x[0]), o[1] = __builtin_bswap32(x[1]), o[2] = __builtin_bswap32(x[2]);
            o[3] = 0x3F800000u;
            for (int c = 0; c < 4; ++c) o[4 + c] = unorm[p[12 + c]];
            uint16_t h[2];
            std::memcpy(h, p + 16, 4);
            o[8] = half_to_float_bits(__builtin_bswap16(h[0]));
            o[9] = half_to_float_bits(__builtin_bswap16(h[1]));
            o[10] = 0, o[11] = 0x3F800000u;
        }
        benchmark::DoNotOptimize(span.pointer);
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
        w.count_frame(n, in_frame);
    }
    w.next_frame();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * kStride);
}

// The renderer's conversion of n vertices per frame: new bytes every frame (a miss, the
// entry volatile from its second frame on: streamed), the same bytes every frame (a hit
// from the arena) or the same bytes read back on the CPU (a hit streamed).
enum class VertexCase { kNew, kSame, kSameOnCpu };

void vertices(benchmark::State& state, VertexCase what) {
    World& w = *g_world;
    const uint32_t n = uint32_t(state.range(0));
    VertexStreamCache cache;
    const uint32_t first = 0;
    VertexStreamContext ctx{cache, w.vk->placement(), w.guest.base(), &first, w.state};
    VertexStream out;
    const bool host = what == VertexCase::kSameOnCpu;
    uint8_t* changing = w.guest.base() + kVertexAddress + size_t(n) * kStride - 5;  // the last colour byte
    convert_vertex_streams(ctx, w.attributes, n, false, host, out);
    w.next_frame();
    uint64_t in_frame = 0;
    for (auto _ : state) {
        if (what == VertexCase::kNew) *changing ^= 1;
        const Clock::time_point start = Clock::now();
        convert_vertex_streams(ctx, w.attributes, n, false, host, out);
        benchmark::DoNotOptimize(out.buffer);
        state.SetIterationTime(seconds_since(start));
        if (!out.buffer) return state.SkipWithError("no placement");
        w.count_frame(n, in_frame);
    }
    // The arena copies of this run are released, as the draw does past its limits: runs
    // do not pile up device memory.
    w.vk->flush_draw_caches();
    w.next_frame();
    w.next_frame();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n) * kStride);
}

void BM_NewVertices(benchmark::State& state) { vertices(state, VertexCase::kNew); }
void BM_SameVertices(benchmark::State& state) { vertices(state, VertexCase::kSame); }
void BM_SameVerticesOnCpu(benchmark::State& state) { vertices(state, VertexCase::kSameOnCpu); }

// The plain loop of the indices: hash the guest bytes, then each big-endian 16-bit index
// swapped and widened into a host list of 32-bit indices.
void BM_PlainIndices(benchmark::State& state) {
    World& w = *g_world;
    const size_t count = size_t(state.range(0)) * kIndicesPerVertex;
    const uint8_t* src = w.guest.base() + kIndexAddress;
    std::vector<uint32_t> dst(count);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(content_hash64(src, count * 2));
        for (size_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, src + 2 * i, 2);
            dst[i] = __builtin_bswap16(v);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(seconds_since(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count) * 2);
}

void indices(benchmark::State& state, bool changed) {
    World& w = *g_world;
    IndexCache cache;
    DrawParams p;
    p.mode = 4;
    p.indexed = 1;
    p.count = uint32_t(state.range(0)) * kIndicesPerVertex;
    p.index_type = 4;
    p.index_buffer = kIndexAddress;
    convert_indices(cache, w.guest.base(), p, 0);
    for (auto _ : state) {
        if (changed)
            for (auto& [key, entry] : cache.entries) entry.valid = false;  // a miss
        const Clock::time_point start = Clock::now();
        const IndexConversion r = convert_indices(cache, w.guest.base(), p, 0);
        benchmark::DoNotOptimize(r.entry);
        state.SetIterationTime(seconds_since(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.count) * 2);
}

void BM_NewIndices(benchmark::State& state) { indices(state, true); }
void BM_SameIndices(benchmark::State& state) { indices(state, false); }

constexpr int64_t kSizes[] = {1 << 10, 1 << 12, 1 << 14, 1 << 16, 1 << 18, 1 << 20};

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : kSizes) b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PlainVertices)->Apply(sizes);
BENCHMARK(BM_NewVertices)->Apply(sizes);
BENCHMARK(BM_SameVertices)->Apply(sizes);
BENCHMARK(BM_SameVerticesOnCpu)->Apply(sizes);
BENCHMARK(BM_PlainIndices)->Apply(sizes);
BENCHMARK(BM_NewIndices)->Apply(sizes);
BENCHMARK(BM_SameIndices)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (!world.open()) {
        std::fprintf(stderr, "no Vulkan device or renderer: %s\n", world.presenter.error.c_str());
        return 1;
    }
    g_world = &world;
    std::vector<tnrx::bench::Ratio> ratios;
    for (int64_t n : kSizes) {
        const std::string size = "/" + std::to_string(n);
        for (const char* subject : {"BM_NewVertices", "BM_SameVertices", "BM_SameVerticesOnCpu"})
            ratios.push_back({subject + size, "BM_PlainVertices" + size, false});
    }
    for (int64_t n : kSizes) {
        const std::string size = "/" + std::to_string(n);
        for (const char* subject : {"BM_NewIndices", "BM_SameIndices"})
            ratios.push_back({subject + size, "BM_PlainIndices" + size, false});
    }
    tnrx::bench::MedianReporter reporter(std::move(ratios));
    return tnrx::bench::run_benchmarks(argc, argv, reporter) ? 0 : 1;
}
