// printf into a string of whatever length the text needs: formatted into room the string
// is given, and again at its full length when it is longer. Any thread.
#pragma once

#include <cstdarg>
#include <string>

namespace tnrx::platform {

// Appends the formatted text to `out`; false (out unchanged) when the format fails.
bool append_vformat(std::string& out, const char* format, va_list args);
bool append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tnrx::platform
