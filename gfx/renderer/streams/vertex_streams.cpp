#include "gfx/renderer/streams/vertex_streams.h"

#include <algorithm>
#include <cstring>

#include "gfx/renderer/streams/content_hash.h"
#include "gfx/renderer/streams/vertex_format.h"

namespace tnrx::gfx {
namespace {

constexpr uint64_t kGuestEnd = uint64_t(1) << 32;

// The attribute record's words.
enum : uint32_t { kSemantic, kSlot, kOffset, kFormat, kInstance, kDivisor, kSelector, kEndian };

const VertexBuffer* buffer_of(const DrawState& state, const FetchAttrib* a) {
    if (!a || a->words[kSlot] > 15) return nullptr;
    const VertexBuffer& b = state.vertex_buffers[a->words[kSlot]];
    return b.address ? &b : nullptr;
}

void build_signature(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
                     uint32_t count, bool per_instance) {
    std::vector<uint32_t>& sig = ctx.cache.signature;
    // Sized for the longest form first, written in place, then cut to what was written.
    sig.resize(3 + attributes.size() * 11);
    uint32_t* w = sig.data();
    *w++ = count, *w++ = per_instance ? 1u : 0u, *w++ = *ctx.first_vertex;
    for (const FetchAttrib* a : attributes) {
        if (!a) {
            *w++ = 0xFFFFFFFFu;
            continue;
        }
        std::memcpy(w, a->words, 8 * sizeof(uint32_t));
        w += 8;
        if (a->words[kSlot] <= 15) {
            const VertexBuffer& b = ctx.state.vertex_buffers[a->words[kSlot]];
            *w++ = b.address, *w++ = b.size, *w++ = b.stride;
        }
    }
    sig.resize(size_t(w - sig.data()));
}

// The signature build_signature would write is sig: compared as it would be written,
// without writing it.
bool is_signature(const std::vector<uint32_t>& sig, const VertexStreamContext& ctx,
                  const std::vector<const FetchAttrib*>& attributes, uint32_t count, bool per_instance) {
    const uint32_t* w = sig.data();
    const uint32_t* end = w + sig.size();
    if (sig.size() < 3 || w[0] != count || w[1] != (per_instance ? 1u : 0u) || w[2] != *ctx.first_vertex)
        return false;
    w += 3;
    for (const FetchAttrib* a : attributes) {
        if (!a) {
            if (w == end || *w++ != 0xFFFFFFFFu) return false;
            continue;
        }
        const bool slot = a->words[kSlot] <= 15;
        if (size_t(end - w) < (slot ? 11u : 8u) || std::memcmp(w, a->words, 8 * sizeof(uint32_t)) != 0)
            return false;
        w += 8;
        if (slot) {
            const VertexBuffer& b = ctx.state.vertex_buffers[a->words[kSlot]];
            if (w[0] != b.address || w[1] != b.size || w[2] != b.stride) return false;
            w += 3;
        }
    }
    return w == end;
}

// The entry for this call's signature: the last one of this kind when its signature is the
// same (draws in a row often share their streams), else the one under its hash.
VertexCacheEntry& entry_for_signature(const VertexStreamContext& ctx,
                                      const std::vector<const FetchAttrib*>& attributes, uint32_t count,
                                      bool per_instance) {
    VertexStreamCache& cache = ctx.cache;
    VertexStreamCache::Last& last = cache.last[per_instance ? 1 : 0];
    if (last.entry && is_signature(last.signature, ctx, attributes, count, per_instance)) {
        last.inputs_version = ctx.inputs_version;
        return *last.entry;
    }
    build_signature(ctx, attributes, count, per_instance);
    const uint64_t key = content_hash64(cache.signature.data(), cache.signature.size() * sizeof(uint32_t));
    last.entry = &cache.entries[key];
    last.inputs_version = ctx.inputs_version;
    // Swapped, not copied: the scratch vector is rebuilt by the next call anyway.
    std::swap(last.signature, cache.signature);
    return *last.entry;
}

// The call has the last call of its kind's records and buffers (by their version) and
// element range, so its signature and the bytes it reaches.
bool repeats_last(const VertexStreamCache::Last& last, const VertexStreamContext& ctx, uint32_t count) {
    return last.entry && ctx.inputs_version != 0 && last.inputs_version == ctx.inputs_version &&
           last.signature[0] == count && last.signature[2] == *ctx.first_vertex;
}

// The union, per buffer slot, of the bytes the elements can reach.
void reachable_ranges(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
                      uint32_t count, bool per_instance, VertexStreamCache::Reach& reach) {
    // Only the slots an attribute reaches are set up.
    uint64_t* low = reach.low;
    uint64_t* high = reach.high;
    uint32_t& reached = reach.slots;
    reached = 0;
    if (count == 0) return;
    for (const FetchAttrib* a : attributes) {
        const VertexBuffer* b = buffer_of(ctx.state, a);
        if (!b) continue;
        uint64_t first, last;
        if (per_instance) {
            first = 0;
            last = (count - 1) / std::max(a->words[kDivisor], 1u);
        } else {
            first = *ctx.first_vertex;
            last = first + count - 1;
            // Element numbers wrap at 2^32 during the conversion: cover the whole buffer then.
            if (last > 0xFFFFFFFFu) first = 0, last = 0xFFFFFFFFu;
        }
        const uint64_t base = uint64_t(b->address) + a->words[kOffset];
        const uint64_t start = base + first * b->stride;
        uint64_t end = base + last * b->stride + vertex_element_bytes(a->words[kFormat]);
        if (b->size) end = std::min(end, uint64_t(b->address) + b->size);
        end = std::min(end, kGuestEnd);
        const uint32_t slot = a->words[kSlot];
        if (!(reached & (1u << slot))) low[slot] = ~uint64_t{0}, high[slot] = 0;
        reached |= 1u << slot;
        low[slot] = std::min(low[slot], start);
        high[slot] = std::max(high[slot], end);
    }
}

// The content hash over those bytes, in slot order.
uint64_t reach_content(const VertexStreamContext& ctx, const VertexStreamCache::Reach& reach) {
    uint64_t content = 0;
    for (uint32_t reached = reach.slots; reached; reached &= reached - 1) {
        const int slot = __builtin_ctz(reached);
        if (reach.high[slot] > reach.low[slot])
            content = content * 31 +
                      content_hash64(ctx.guest + reach.low[slot], size_t(reach.high[slot] - reach.low[slot]));
    }
    return content;
}

// Converts elements [begin, begin + count) into bytes (the first of them at bytes), every
// byte written: zeros for dead inputs and for elements that are not read.
void convert(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
             uint32_t begin, uint32_t count, bool per_instance, uint8_t* bytes) {
    const size_t dst_stride = attributes.size() * 16;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const FetchAttrib* a = attributes[i];
        const VertexBuffer* b = buffer_of(ctx.state, a);
        if (!b) {
            for (uint32_t v = 0; v < count; ++v) std::memset(bytes + v * dst_stride + i * 16, 0, 16);
            continue;
        }
        AttributeRun run;
        run.guest = ctx.guest;
        run.address = b->address;
        run.size = b->size;
        run.stride = b->stride;
        run.offset = a->words[kOffset];
        run.format = a->words[kFormat];
        run.selector = a->words[kSelector];
        run.endian = a->words[kEndian];
        run.per_instance = per_instance;
        run.divisor = std::max(a->words[kDivisor], 1u);
        run.first = *ctx.first_vertex;
        run.begin = begin;
        run.count = count;
        run.dst = bytes + i * 16;
        run.dst_stride = dst_stride;
        convert_attribute_run(run);
    }
}

// Converts the whole stream (total bytes) into dst, every byte written, in chunks that stay
// in the cache while every attribute writes its column: each line of dst is fetched once.
void convert_whole(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
                   uint32_t count, bool per_instance, uint64_t total, uint8_t* dst) {
    if (attributes.empty() || count == 0) {
        std::memset(dst, 0, total);
        return;
    }
    const size_t element = attributes.size() * 16;
    const uint32_t chunk = uint32_t(std::max<size_t>(1, (16u << 10) / element));
    for (uint32_t begin = 0; begin < count; begin += std::min(chunk, count - begin))
        convert(ctx, attributes, begin, std::min(chunk, count - begin), per_instance,
                dst + size_t(begin) * element);
}

// Converts the stream straight into this frame's streaming memory.
void stream(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes, uint32_t count,
            bool per_instance, uint64_t total, VertexStream& out) {
    ctx.cache.bytes_streamed += total;
    const StreamSpan span = ctx.gpu.stream_alloc(total, 16);
    if (!span.host) {
        out = {};
        return;
    }
    convert_whole(ctx, attributes, count, per_instance, total, static_cast<uint8_t*>(span.host));
    out = {span.buffer, span.offset, span.host};
}

}  // namespace

bool convert_vertex_streams(const VertexStreamContext& ctx, const std::vector<const FetchAttrib*>& attributes,
                            uint32_t count, bool per_instance, bool need_host_copy, VertexStream& out) {
    if (count > kMaxStreamElements) {
        out = {};
        return false;
    }
    const uint64_t total = std::max<uint64_t>(16, uint64_t(attributes.size()) * 16 * count);
    // The guest may have rewritten the bytes: they are hashed every call.
    VertexStreamCache::Last& last = ctx.cache.last[per_instance ? 1 : 0];
    const bool repeat = repeats_last(last, ctx, count);
    if (!repeat) reachable_ranges(ctx, attributes, count, per_instance, last.reach);
    const uint64_t content = reach_content(ctx, last.reach);
    VertexCacheEntry& entry =
        repeat ? *last.entry : entry_for_signature(ctx, attributes, count, per_instance);

    if (entry.size == total && entry.content == content) {
        if (!need_host_copy && entry.arena_buffer) {
            out = {entry.arena_buffer, entry.arena_offset, nullptr};
        } else {
            // The guest bytes are those of the last conversion: converted again, they give its bytes.
            stream(ctx, attributes, count, per_instance, total, out);
        }
        return true;
    }

    const uint64_t frame = ctx.gpu.frame_counter();
    ctx.cache.vertex_conversions += 1;
    if (entry.size != 0 && entry.last_frame + 2 >= frame) entry.is_volatile = true;
    entry.last_frame = frame;
    // The entry lets go of its arena copy: the cache no longer holds those bytes.
    if (entry.arena_buffer) ctx.cache.cache_bytes -= entry.size;
    entry.arena_buffer = VK_NULL_HANDLE;
    entry.arena_offset = 0;
    entry.size = total;
    entry.content = content;

    if (!need_host_copy && !entry.is_volatile) {
        // Converted straight into the staging memory of the arena's copy.
        const StreamSpan span =
            ctx.gpu.arena_alloc(nullptr, total, VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT,
                                VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT);
        if (span.buffer && span.host) {
            convert_whole(ctx, attributes, count, per_instance, total, static_cast<uint8_t*>(span.host));
            entry.arena_buffer = span.buffer;
            entry.arena_offset = span.offset;
            ctx.cache.cache_bytes += total;
            out = {span.buffer, span.offset, nullptr};
            return true;
        }
    }
    stream(ctx, attributes, count, per_instance, total, out);
    return true;
}

}  // namespace tnrx::gfx
