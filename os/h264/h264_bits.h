// Bit-level reading and writing of H.264 RBSP bytes (exp-Golomb codes as the standard's
// clause 9.1 defines them). Plain values, no shared state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tnrx::os {

// Reads an RBSP MSB first. A read past the end yields zero bits and clears ok; so does a
// ue(v) prefix of more than 31 zeros (the longest the decoder's 32-bit fields need), which
// is then not consumed further. Once ok is clear every later read returns 0.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint32_t bit();
    uint32_t bits(unsigned n);  // n <= 32
    uint32_t ue();
    int32_t se();
    // Annex E.1.2 hrd_parameters; a cpb_cnt_minus1 above 31 clears ok.
    void skip_hrd_parameters();

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    size_t position() const { return pos_; }  // in bits from the start

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends bits MSB first to a byte vector.
class BitWriter {
public:
    void bit(uint32_t b);
    void bits(uint64_t value, unsigned n);  // the n low bits of value, n <= 64
    void put_ue(uint32_t v);
    size_t count() const { return count_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};

}  // namespace tnrx::os
