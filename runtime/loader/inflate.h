// Vanteo's own zlib (RFC 1950) / DEFLATE (RFC 1951) decoder for the executable's
// compressed sections. Errors are a false result without a message; any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tnrx {

class WriteProgress;

// How the decoded symbols of a table are packed for the block decoder.
enum class HuffmanKind : uint8_t {
    code_lengths,    // symbols 0-18 of a dynamic block header
    literal_length,  // 0-255 literals, 256 end of block, 257-285 lengths, others invalid
    distance,        // 0-29 distances, others invalid
};

// A canonical code: how many codes each length 0-15 has (count[0] is always 0) and the
// symbols ordered by length, then value; plus the lookup entries derived from them.
struct HuffmanTable {
    static constexpr unsigned max_symbols = 288;
    static constexpr unsigned max_root_bits = 11;
    // Root table plus every subtable a non-over-subscribed code can need: codes longer
    // than the root occupy a contiguous run of root prefixes, which bounds the subtables
    // by the symbol count plus 2^(17 - root bits).
    static constexpr unsigned max_entries = (1u << max_root_bits) + max_symbols + 64;

    uint16_t count[16];
    uint16_t symbol[max_symbols];
    HuffmanKind kind;
    uint8_t root_bits;  // set by the kind
    uint32_t entry[max_entries];
};

// Fills t from lengths[0..n) (n at most 288). Returns false when the lengths over-subscribe
// the code space or one is above 15; an incomplete code is accepted (its unused bit
// patterns decode as invalid).
bool build_huffman_table(HuffmanTable& t, const uint8_t* lengths, unsigned n,
                         HuffmanKind kind = HuffmanKind::code_lengths);

// Fills the fixed literal/length (288 symbols) and distance (30 symbols) codes. The
// decoder keeps one process-wide copy, built on the first fixed-code block.
void build_fixed_huffman(HuffmanTable& literal_length, HuffmanTable& distance);

// Decoding state of one zlib_inflate call: the input with a 64-bit bit buffer (bits taken
// from the low end; input past the end reads as zero bytes, counted in overread) and the
// output window. The call's output starts at out; room bytes there may be written now. A
// growing output (vec not null) is vec's bytes from base on, and out and room follow it as
// it grows; a fixed output is
// limit bytes the caller owns, handed out a slice at a time so that the checksum runs
// while the bytes are still in cache.
struct InflateState {
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bitbuf;
    unsigned bitsleft;
    size_t overread;

    uint8_t* out;
    size_t room;
    std::vector<uint8_t>* vec;  // null for a fixed output
    size_t base;                // vec->size() before the call
    size_t produced;            // bytes this call has written
    size_t limit;               // bytes this call may write
    uint32_t adler;             // Adler-32 of the first `summed` produced bytes
    size_t summed;
    WriteProgress* progress;  // told of the summed bytes of a fixed output; may be null
};

// Decodes one Huffman-coded block with the given tables (built with the kinds
// literal_length and distance; others are refused), writing to the output.
// Returns true at the end-of-block symbol; false on any error, on reading past the end
// of the input, or when the output would pass its limit. A growing output's vector may
// be longer than base + produced while decoding; zlib_inflate trims it.
bool inflate_huffman_block(InflateState& s, const HuffmanTable& literal_length, const HuffmanTable& distance);

// Decodes the zlib stream data[0..size), appending to out, and checks its Adler-32.
// Back-references and the checksum cover only the bytes this call appends. Refuses as
// soon as more than max_output bytes would be appended. On false, out may hold a
// partial result.
bool zlib_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t max_output = SIZE_MAX);

// The same decode into the fixed buffer out[0..capacity), which nothing is written past:
// refuses as soon as more than capacity bytes would be written. *produced tells how many
// bytes were written, on false too (a partial result the caller discards). When progress is
// not null, it is advanced a slice at a time as the bytes are written (never finished here).
bool zlib_inflate_into(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t* produced,
                       WriteProgress* progress = nullptr);

// Adler-32 (RFC 1950) of data[0..size), starting from adler (1 for a fresh sum).
uint32_t adler32_update(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace tnrx
