// A fixed-size text builder for signal handlers: no allocation, no locale, no stdio.
// Text beyond the capacity is dropped; write_to() issues write(2) calls only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tnrx::platform {

class SignalSafeLine {
public:
    SignalSafeLine& text(const char* s);
    // Upper-case hexadecimal, at least min_digits digits (leading zeros).
    SignalSafeLine& hex(uint64_t value, int min_digits = 1);
    SignalSafeLine& decimal(uint64_t value);
    // A pointer as the C library's %p prints it: "0x" and lower-case digits, "(nil)" for 0.
    SignalSafeLine& pointer(const void* p);
    const char* data() const { return buf_; }
    size_t size() const { return len_; }
    // Writes the whole line to fd, retrying short writes and EINTR.
    void write_to(int fd) const;

private:
    SignalSafeLine& put(char c);
    SignalSafeLine& digits(uint64_t value, unsigned radix, const char* alphabet, int min_digits);

    char buf_[512];
    size_t len_ = 0;
};

}  // namespace tnrx::platform
