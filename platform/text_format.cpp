#include "platform/text_format.h"

#include <cstdio>

namespace tnrx::platform {

bool append_vformat(std::string& out, const char* format, va_list args) {
    constexpr size_t kFirstTry = 256;
    const size_t at = out.size();
    va_list again;
    va_copy(again, args);
    out.resize(at + kFirstTry);
    const int n = std::vsnprintf(out.data() + at, kFirstTry, format, args);
    if (n >= 0 && static_cast<size_t>(n) >= kFirstTry) {
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    out.resize(n >= 0 ? at + static_cast<size_t>(n) : at);
    return n >= 0;
}

bool append_format(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = append_vformat(out, format, args);
    va_end(args);
    return ok;
}

}  // namespace tnrx::platform
