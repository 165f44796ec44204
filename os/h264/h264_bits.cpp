#include "os/h264/h264_bits.h"

namespace tnrx::os {

uint32_t BitReader::bit() {
    if (!ok_ || pos_ >= bytes_.size() * 8) {
        ok_ = false;
        return 0;
    }
    uint32_t b = (bytes_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u;
    ++pos_;
    return b;
}

uint32_t BitReader::bits(unsigned n) {
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = v << 1 | bit();
    return uint32_t(v);
}

uint32_t BitReader::ue() {
    unsigned zeros = 0;
    while (bit() == 0) {
        // A clear ok flag (end reached) ends the prefix as well as a prefix that is too long.
        if (!ok_ || ++zeros > 31) {
            ok_ = false;
            return 0;
        }
    }
    uint64_t value = (uint64_t(1) << zeros) - 1 + bits(zeros);
    return ok_ ? uint32_t(value) : 0;
}

int32_t BitReader::se() {
    uint32_t k = ue();
    // k = 2n - 1 maps to n, k = 2n to -n; 64-bit so that the largest k does not overflow.
    int64_t magnitude = (int64_t(k) + 1) / 2;
    return int32_t((k & 1) ? magnitude : -magnitude);
}

void BitReader::skip_hrd_parameters() {
    uint32_t cpb_cnt_minus1 = ue();
    if (cpb_cnt_minus1 > 31) {
        ok_ = false;
        return;
    }
    bits(4);  // bit_rate_scale
    bits(4);  // cpb_size_scale
    for (uint32_t i = 0; i <= cpb_cnt_minus1 && ok_; ++i) {
        ue();   // bit_rate_value_minus1
        ue();   // cpb_size_value_minus1
        bit();  // cbr_flag
    }
    bits(20);  // the four 5-bit delay and length fields
}

void BitWriter::bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= uint8_t(0x80u >> (count_ % 8));
    ++count_;
}

void BitWriter::bits(uint64_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) bit(uint32_t(value >> i) & 1u);
}

void BitWriter::put_ue(uint32_t v) {
    uint64_t code = uint64_t(v) + 1;
    unsigned n = 63 - unsigned(__builtin_clzll(code));  // floor(log2(v + 1))
    bits(0, n);
    bits(code, n + 1);
}

}  // namespace tnrx::os
