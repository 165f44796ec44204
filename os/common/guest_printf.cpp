/*
 * Walks the guest's format string, copying plain text and handling one conversion at a time. For
 * each, the text after '%' is split into flags, width and precision, the argument is fetched from
 * the guest's registers or stack through Args, and a new host format is built for snprintf. Args
 * keeps its place between conversions, so each one must take exactly the argument its type and
 * length call for. Conversions that cannot be parsed or are unknown appear in the output as
 * written.
 */
#include "os/common/guest_printf.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "runtime/memory/guest_memory_base.h"

namespace tnrx::os {
namespace {

constexpr uint64_t kSpaceEnd = uint64_t(1) << 32;
constexpr size_t kConversionMax = 511;  // one conversion's output (a 512-byte buffer)
// Width and precision are clamped before they reach the host: every conversion keeps at
// most 511 bytes, and with these bounds those bytes are the same as unclamped ones
// (the longest body, %f of a large double at full precision, stays below 1400 bytes).
constexpr unsigned kPrecisionMax = 1024;
constexpr unsigned kWidthMax = 2048;

uint64_t load_be(uint32_t address, unsigned size) {
    if (uint64_t(address) + size > kSpaceEnd) return 0;  // a wrapped cursor reads as 0
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = (v << 8) | guest_memory_base[uint64_t(address) + i];
    return v;
}

// Where the next variadic argument comes from.
struct Args {
    const GuestContext* ctx;
    unsigned n;      // next integer register
    unsigned k = 1;  // next floating-point register
    uint32_t c;      // stack cursor

    uint32_t next32() {
        // After r10 is used n stays at 11, so the integers that follow come from the stack.
        if (n <= 10) return ctx->r[n++];
        uint32_t v = uint32_t(load_be(c, 4));
        c += 4;
        return v;
    }
    uint64_t next64() {
        // With n = 4 this skips r4 and takes r5 (high word) and r6. With n = 10 it gives 11, so
        // r10 stays unused and later 32-bit arguments also come from the stack.
        n |= 1;  // pairs start at an odd register
        if (n <= 9) {
            uint64_t v = (uint64_t(ctx->r[n]) << 32) | ctx->r[n + 1];
            n += 2;
            return v;
        }
        // A 64-bit stack argument is aligned to 8 bytes: a cursor at 0x1004 moves to 0x1008 first.
        c = (c + 7) & ~7u;
        uint64_t v = load_be(c, 8);
        c += 8;
        return v;
    }
    double next_double() {
        // Floating-point registers have their own count, so a double passed in one uses up no
        // integer register.
        if (k <= 8) return ctx->f[k++].ps0;
        c = (c + 7) & ~7u;
        uint64_t bits = load_be(c, 8);
        c += 8;
        return std::bit_cast<double>(bits);
    }
};

// Flags, width and precision of one conversion, rebuilt for the host.
struct Fields {
    bool ok = true;
    std::string flags;
    bool has_width = false, has_precision = false;
    unsigned width = 0, precision = 0;
};

Fields parse_fields(const std::string& body) {
    Fields s;
    size_t i = 0;
    // A leading 0 is taken as a flag here, so "08" means flag 0 and width 8.
    while (i < body.size() && std::strchr(" #+-0", body[i])) {
        if (s.flags.find(body[i]) == std::string::npos) s.flags += body[i];
        ++i;
    }
    auto number = [&](unsigned cap) {
        unsigned v = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            // Once v is above the cap it stops growing but the digits are still consumed, so a
            // long number can neither overflow nor stop the parse early. A width of 99999 stops at
            // 9999 and returns 2048.
            v = v > cap ? v : v * 10 + unsigned(body[i] - '0');
            ++i;
        }
        return v > cap ? cap : v;
    };
    if (i < body.size() && body[i] != '.') {
        s.has_width = true;
        s.width = number(kWidthMax);
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        // A point without digits counts as precision 0, as in C.
        s.has_precision = true;
        s.precision = number(kPrecisionMax);
    }
    // Anything left over makes the conversion malformed, such as a flag after the width ("5-3") or
    // a second point ("5.2.1").
    s.ok = i == body.size();
    return s;
}

// "%<flags><width>.<precision><length><conv>" with only the flags the host defines for
// this conversion.
std::string host_format(const Fields& s, const char* allowed_flags, bool precision, const char* length,
                        char conv) {
    std::string f = "%";
    for (char flag : s.flags)
        if (std::strchr(allowed_flags, flag)) f += flag;
    if (s.has_width) f += std::to_string(s.width);
    if (precision && s.has_precision) f += "." + std::to_string(s.precision);
    f += length;
    f += conv;
    return f;
}

// T must match the length and conversion letter in fmt, since snprintf reads the argument as the
// type fmt names.
template <class T>
void append_host(std::string& out, const std::string& fmt, T value) {
    char buf[kConversionMax + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, sizeof buf, fmt.c_str(), value);
#pragma GCC diagnostic pop
    if (n < 0) return;
    // snprintf returns the length the full text would have had, so n = 600 still appends only the
    // 511 bytes that are in buf.
    out.append(buf, size_t(n) < kConversionMax ? size_t(n) : kConversionMax);
}

}  // namespace

std::string read_guest_cstring(uint32_t address, size_t max_len) {
    std::string s;
    if (address == 0) return s;
    // Computed in 64 bits: address 0xFFFFFFF0 leaves 16 bytes, and text without a NUL ends there.
    uint64_t limit = kSpaceEnd - address;
    if (max_len < limit) limit = max_len;
    const char* p = reinterpret_cast<const char*>(guest_memory_base + address);
    size_t len = strnlen(p, size_t(limit));
    s.assign(p, len);
    return s;
}

std::string format_guest_printf(const GuestContext* ctx, uint32_t format, unsigned first_reg) {
    const std::string fmt = read_guest_cstring(format);
    Args args{ctx, first_reg, 1, ctx->r[1] + 8};
    std::string out;
    size_t i = 0;
    while (i < fmt.size()) {
        if (fmt[i] != '%') {
            out += fmt[i++];
            continue;
        }
        const size_t start = i++;
        while (i < fmt.size() && (std::strchr(" #+-.", fmt[i]) || (fmt[i] >= '0' && fmt[i] <= '9'))) ++i;
        const std::string body = fmt.substr(start + 1, i - start - 1);
        // Two or more l select a 64-bit argument. A single l or a z changes nothing, as the
        // argument is still read as 32 bits.
        unsigned ls = 0, hs = 0;
        while (i < fmt.size() && (fmt[i] == 'h' || fmt[i] == 'l' || fmt[i] == 'z')) {
            ls += fmt[i] == 'l';
            hs += fmt[i] == 'h';
            ++i;
        }
        if (i >= fmt.size()) break;  // unfinished conversion: dropped
        const char conv = fmt[i++];
        const std::string literal = fmt.substr(start, i - start);
        const Fields fields = parse_fields(body);
        const char* h_length = hs >= 2 ? "hh" : hs == 1 ? "h" : "";

        switch (conv) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
            case 'c': {
                const bool is_signed = conv == 'd' || conv == 'i';
                const char* flags = is_signed ? " +-0" : conv == 'c' ? "-" : "#-0";
                if (ls >= 2) {
                    // The argument is taken before the fields are checked, so a malformed
                    // conversion printed as written still uses it up and the later conversions
                    // stay in step.
                    uint64_t v = args.next64();
                    if (!fields.ok) {
                        out += literal;
                        break;
                    }
                    if (conv == 'c')
                        append_host(out, host_format(fields, flags, false, "", 'c'), int(uint8_t(v)));
                    else if (is_signed)
                        append_host(out, host_format(fields, flags, true, "ll", conv), (long long)int64_t(v));
                    else
                        append_host(out, host_format(fields, flags, true, "ll", conv), (unsigned long long)v);
                } else {
                    uint32_t v = args.next32();
                    if (!fields.ok) {
                        out += literal;
                        break;
                    }
                    // With h or hh the host narrows the value: 0x12345 under %hd prints 9029
                    // (0x2345).
                    if (conv == 'c')
                        append_host(out, host_format(fields, flags, false, "", 'c'), int(uint8_t(v)));
                    else if (is_signed)
                        append_host(out, host_format(fields, flags, true, h_length, conv), int(int32_t(v)));
                    else append_host(out, host_format(fields, flags, true, h_length, conv), unsigned(v));
                }
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'E':
            case 'F':
            case 'G': {
                double v = args.next_double();
                if (!fields.ok) {
                    out += literal;
                    break;
                }
                append_host(out, host_format(fields, " #+-0", true, "", conv), v);
                break;
            }
            case 'p': {
                char buf[16];
                // Flags, width and precision are ignored, so the result always has eight digits:
                // 0x10 prints as 0x00000010.
                std::snprintf(buf, sizeof buf, "0x%08X", unsigned(args.next32()));
                out += buf;
                break;
            }
            case 's': {
                uint32_t address = args.next32();
                if (!fields.ok) {
                    out += literal;
                    break;
                }
                // Long enough for every byte that can reach the 511-byte output.
                size_t cap = kWidthMax + 1;
                // A precision also limits the guest read, so "%.8s" works on an 8-byte field that
                // has no NUL.
                if (fields.has_precision && fields.precision < cap) cap = fields.precision;
                const std::string text = read_guest_cstring(address, cap);
                append_host(out, host_format(fields, "-", true, "", 's'), text.c_str());
                break;
            }
            case '%': out += '%'; break;
            // An unknown letter takes no argument. This includes n, which is printed as text and
            // stores nothing.
            default: out += literal; break;
        }
    }
    // The guest's text is a C string: a "%c" of 0 ends it there.
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace tnrx::os
