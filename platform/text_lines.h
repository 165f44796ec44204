// The lines of a text file the player may edit on any system: split at "\n", with one "\r"
// before it dropped, numbered from 1 as the file's reports name them. A last line without
// "\n" counts; a final "\n" starts no line.
#pragma once

#include <cstddef>
#include <string_view>

namespace tnrx::platform {

// Calls each(number, line) for every line of `text`, in order.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        each(++number, line);
    }
}

}  // namespace tnrx::platform
