// The h264 library's guest interface: decoder records by decoder-memory address, the
// decoding calls and the black pictures played when no decoder is available.
#include <cstdio>
#include <cstring>
#include <span>

#include "os/h264/h264_access_unit.h"
#include "os/h264/h264_decoder.h"
#include "os/h264/h264_output.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {

// Not recursive: a handler must release it before the game's output function can run, since that
// function may call h264 handlers that lock it again.
std::mutex& h264_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<uint32_t, H264DecoderRef>& h264_decoders() {
    static std::map<uint32_t, H264DecoderRef> decoders;
    return decoders;
}

// The pointer does not keep the record alive; once the lock is released, a Close on another thread
// may free it. Code that goes on without the lock uses record_for instead.
H264Decoder* find_h264_decoder(uint32_t key) {
    auto it = h264_decoders().find(key);
    return it == h264_decoders().end() ? nullptr : it->second.get();
}

namespace {

constexpr uint32_t kExecuteResult = 228;  // the library's "picture decoded" status
constexpr uint32_t kBadRequirement = 0x1010000;
constexpr uint32_t kBlackLumaBytes = 0x220000;    // 2048 x 1088
constexpr uint32_t kBlackChromaBytes = 0x110000;  // 2048 x 544

bool tracing() { return hle_state()->trace; }

// The shared record of a decoder, or null; the lock is held by the caller.
H264DecoderRef record_for(uint32_t decoder) {
    auto it = h264_decoders().find(decoder);
    return it == h264_decoders().end() ? nullptr : it->second;
}

// Width must be 32 to 2800 and height 32 to 1408, both inclusive; otherwise nothing is written.
// Within that, only the level decides: below 51 the answer is 20 MiB, from 51 on 180 MiB.
uint32_t memory_requirement(uint8_t* mem, uint32_t /*profile*/, uint32_t level, uint32_t width,
                            uint32_t height, uint32_t out) {
    if (out == 0 || width < 32 || width > 2800 || height < 32 || height > 1408) return kBadRequirement;
    store_out(mem, "H264DECMemoryRequirement", out, level < 51 ? 0x01400000 : 0x0B400000);
    return 0;
}

// Replaces a record already under this address, so its settings and open decoder no longer apply.
// The setters below change only an existing record and return 0 without one, so this call has to
// come first.
uint32_t init_param(uint32_t /*size*/, uint32_t decoder) {
    std::lock_guard lock(h264_mutex());
    h264_decoders()[decoder] = std::make_shared<H264Decoder>();
    return 0;
}

uint32_t set_output_function(uint32_t decoder, uint32_t callback) {
    std::lock_guard lock(h264_mutex());
    if (H264DecoderRef d = record_for(decoder)) d->output_callback = callback;
    return 0;
}

uint32_t set_output_per_frame(uint32_t decoder, bool per_frame) {
    std::lock_guard lock(h264_mutex());
    if (H264DecoderRef d = record_for(decoder)) d->output_per_frame = per_frame;
    return 0;
}

// Stores the word found at the address, not the address itself; address 0 stores 0. The guest
// memory is read before the lock is taken.
uint32_t set_user_memory(uint8_t* mem, uint32_t decoder, uint32_t address) {
    uint32_t word = 0;
    if (address != 0) {
        require_guest_range("H264DECSetParam_USER_MEMORY", address, 4);
        word = load_u32(mem, address);
        if (tracing()) std::fprintf(stderr, "  H264DEC user memory %08X\n", word);
    }
    std::lock_guard lock(h264_mutex());
    if (H264DecoderRef d = record_for(decoder)) d->user_memory = word;
    return 0;
}

// A second open keeps the running decoder. A codec whose output type cannot be set up is dropped,
// so that failure also ends in black pictures, and the game still gets 0.
uint32_t open_decoder(uint32_t decoder) {
    std::lock_guard lock(h264_mutex());
    H264DecoderRef d = record_for(decoder);
    if (!d || d->decoder) return 0;
    d->decoder = H264Codec::open();
    if (d->decoder && !h264_set_output_type(*d, nullptr)) d->decoder.reset();
    if (!d->decoder) {
        std::fprintf(stderr, "h264: no H.264 decoder: movies play black\n");
        d->black = true;
    }
    return 0;
}

// The flush discards pictures still held, so their pending entries go with them. input_count runs
// on, which keeps later sample times distinct from earlier ones.
uint32_t begin(uint32_t decoder) {
    std::lock_guard lock(h264_mutex());
    H264DecoderRef d = record_for(decoder);
    if (!d || !d->decoder) return 0;
    d->decoder->flush();
    d->pending.clear();
    return 0;
}

// Only notes where the data lies; execute reads the bytes, so they must stay in place until then.
uint32_t set_bitstream(uint32_t decoder, uint32_t address, uint32_t size, double timestamp) {
    std::lock_guard lock(h264_mutex());
    if (H264DecoderRef d = record_for(decoder)) {
        d->bitstream_address = address;
        d->bitstream_size = size;
        d->timestamp = timestamp;
    }
    return 0;
}

// Luma 16 with chroma 128 is black in video range. A zero buffer skips only the fill; the picture
// is still delivered, as 1920x1088 with 8 rows cropped at the bottom, which leaves 1080.
void deliver_black(GuestContext* ctx, uint8_t* mem, H264Decoder& d, const H264Pending& entry) {
    if (entry.output_buffer != 0) {
        require_guest_range("H264DECExecute picture", entry.output_buffer,
                            kBlackLumaBytes + kBlackChromaBytes);
        std::memset(mem + entry.output_buffer, 16, kBlackLumaBytes);
        std::memset(mem + entry.output_buffer + kBlackLumaBytes, 128, kBlackChromaBytes);
    }
    h264_deliver_pictures(ctx, mem, d, entry, 1920, 1088, H264Crop{0, 8, 0, 0});
}

void trace_access_unit(const uint8_t* mem, const H264Decoder& d) {
    std::fprintf(stderr, "  h264: AU %u bytes:", d.bitstream_size);
    const uint32_t shown = d.bitstream_size < 48 ? d.bitstream_size : 48;
    for (uint32_t i = 0; i < shown; ++i) std::fprintf(stderr, " %02X", mem[d.bitstream_address + i]);
    std::fprintf(stderr, "\n");
}

// Raw, as H264DECEnd: both hand pictures to the game's output function in guest code.
void execute(GuestContext* ctx, uint8_t* mem) {
    // The lock is held while the decoder is fed and released before pictures are delivered. ref
    // keeps the record alive meanwhile, even if the decoder is closed during a delivery.
    std::unique_lock lock(h264_mutex());
    H264DecoderRef ref = record_for(ctx->r[3]);
    if (!ref) {
        ctx->r[3] = 0;
        return;
    }
    H264Decoder& d = *ref;
    const H264Pending entry{d.timestamp, ctx->r[4]};
    if (d.black || !d.decoder) {
        lock.unlock();
        deliver_black(ctx, mem, d, entry);
        ctx->r[3] = kExecuteResult;
        return;
    }
    require_guest_range("H264DECExecute bitstream", d.bitstream_address, d.bitstream_size);
    const int reorder = build_access_unit(
        d.access_unit, std::span<const uint8_t>(mem + d.bitstream_address, d.bitstream_size),
        d.output_per_frame);
    d.decoder->hold_for_reordering(reorder);
    if (tracing() && d.input_count <= 1) trace_access_unit(mem, d);
    // The sample time (0, 10000, 20000 and so on) goes into the decoder as the packet's time stamp
    // and is also the key in pending, so a picture can be matched to the time stamp and buffer of
    // its own input.
    const int64_t sample_time = d.input_count * 10000;
    ++d.input_count;
    d.pending[sample_time] = entry;
    H264Codec::Result sent = d.decoder->send(d.access_unit.data(), d.access_unit.size(), sample_time);
    if (sent == H264Codec::kAgain) {
        // The decoder holds finished pictures: hand them out, then offer the input again.
        lock.unlock();
        h264_drain_output(ctx, mem, d);
        lock.lock();
        // The drain ran unlocked and the record may have lost its decoder or turned black
        // meanwhile, so both are checked again before the retry.
        sent = d.decoder && !d.black
                   ? d.decoder->send(d.access_unit.data(), d.access_unit.size(), sample_time)
                   : H264Codec::kError;
    }
    const bool accepted = sent == H264Codec::kOk;
    // A rejected input yields no picture, so its entry would otherwise stay behind in pending.
    if (!accepted) d.pending.erase(sample_time);
    lock.unlock();
    // The decoder runs on this thread and outputs without reordering, so what is finished
    // comes out now; waiting would bring nothing more, and draining mid-stream would end
    // the stream for good.
    h264_drain_output(ctx, mem, d);
    if (tracing() && d.input_count <= 8) {
        std::fprintf(stderr, "  H264DECExecute #%lld: %u bytes, input %s, %u pictures out, %zu pending\n",
                     static_cast<long long>(d.input_count), d.bitstream_size, accepted ? "ok" : "rejected",
                     d.pictures_out, d.pending.size());
    }
    ctx->r[3] = kExecuteResult;
}

void end(GuestContext* ctx, uint8_t* mem) {
    std::unique_lock lock(h264_mutex());
    H264DecoderRef ref = record_for(ctx->r[3]);
    lock.unlock();
    ctx->r[3] = 0;
    if (!ref || !ref->decoder) return;
    // The order matters: end_of_stream makes the decoder give up the pictures it holds, the drain
    // delivers them, and only then may pending be cleared.
    ref->decoder->end_of_stream();
    h264_drain_output(ctx, mem, *ref);
    // Draining is final for the library: start it afresh for whatever the game feeds next.
    if (ref->decoder) ref->decoder->flush();
    ref->pending.clear();
}

uint32_t close_decoder(uint32_t decoder) {
    std::lock_guard lock(h264_mutex());
    // A drain that still runs on another thread keeps its own reference to the record.
    h264_decoders().erase(decoder);
    return 0;
}

const HleHandler kHandlers[] = {
    {"h264.H264DECMemoryRequirement", hle_fn<memory_requirement>},
    {"h264.H264DECCheckMemSegmentation", hle_return_zero},
    {"h264.H264DECInitParam", hle_fn<init_param>},
    {"h264.H264DECSetParam_FPTR_OUTPUT", hle_fn<set_output_function>},
    {"h264.H264DECSetParam_OUTPUT_PER_FRAME", hle_fn<set_output_per_frame>},
    {"h264.H264DECSetParam_USER_MEMORY", hle_fn<set_user_memory>},
    {"h264.H264DECOpen", hle_fn<open_decoder>},
    {"h264.H264DECBegin", hle_fn<begin>},
    {"h264.H264DECSetBitstream", hle_fn<set_bitstream>},
    {"h264.H264DECExecute", execute},
    {"h264.H264DECEnd", end},
    {"h264.H264DECClose", hle_fn<close_decoder>},
};

}  // namespace

// execute and end stand in the table unwrapped because they take the guest context itself;
// functions with plain arguments go through hle_fn.
void register_h264() { register_hle_table(kHandlers); }

}  // namespace tnrx::os
