/*
 * Reduces a guest path to a component list in one pass and rebuilds the normal text from that
 * list.
 */
#include "fs/guest_path.h"

namespace tnrx::fs {

std::optional<std::vector<std::string>> split_guest_path(std::string_view path) {
    std::vector<std::string> parts;
    size_t pos = 0;
    // The `<=` gives a path ending in a separator one last, empty piece; pos then becomes size + 1
    // and the loop ends.
    while (pos <= path.size()) {
        size_t end = path.find_first_of("/\\", pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view c = path.substr(pos, end - pos);
        pos = end + 1;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // For "/a/../../b" the first ".." removes "a" and the second finds the list empty.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.emplace_back(c);
    }
    return parts;
}

namespace {
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}
}  // namespace

std::string normalize_guest_path(std::string_view path) {
    auto parts = split_guest_path(path);
    return parts ? join(*parts) : std::string(path);
}

}  // namespace tnrx::fs
