/*
 * Builds a line in a fixed buffer, without heap or stdio, and sends it to a descriptor with plain
 * write calls. All text goes through put, which drops what no longer fits, so an overlong line is
 * cut short. The appenders return the line itself, so calls chain.
 */
#include "platform/signal_safe_format.h"

#include <cerrno>
#include <unistd.h>

namespace tnrx::platform {

SignalSafeLine& SignalSafeLine::put(char c) {
    if (len_ < sizeof(buf_)) buf_[len_++] = c;
    return *this;
}

SignalSafeLine& SignalSafeLine::text(const char* s) {
    if (!s) s = "(null)";
    while (*s) put(*s++);
    return *this;
}

SignalSafeLine& SignalSafeLine::digits(uint64_t value, unsigned radix, const char* alphabet, int min_digits) {
    // Collects digits lowest first, then puts them in reverse: 31 in hex with four digits gathers
    // F1, pads to F100 and puts 001F. 64 places hold any value even in base 2.
    char tmp[64];
    int n = 0;
    do {
        tmp[n++] = alphabet[value % radix];
        value /= radix;
    } while (value != 0);
    while (n < min_digits && n < 64) tmp[n++] = '0';
    while (n > 0) put(tmp[--n]);
    return *this;
}

SignalSafeLine& SignalSafeLine::hex(uint64_t value, int min_digits) {
    return digits(value, 16, "0123456789ABCDEF", min_digits);
}

SignalSafeLine& SignalSafeLine::decimal(uint64_t value) { return digits(value, 10, "0123456789", 1); }

SignalSafeLine& SignalSafeLine::pointer(const void* p) {
    if (!p) return text("(nil)");
    text("0x");
    return digits(reinterpret_cast<uintptr_t>(p), 16, "0123456789abcdef", 1);
}

void SignalSafeLine::write_to(int fd) const {
    size_t done = 0;
    while (done < len_) {
        ssize_t n = ::write(fd, buf_ + done, len_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace tnrx::platform
