// Which archive entry names may appear as a path component: not empty, not "." or "..",
// and without '/', '\' or NUL. Other names cannot be addressed by any guest path, and
// joined to a host path they would escape or truncate it.
#pragma once

#include <string_view>

namespace tnrx::fs {

inline bool is_plain_entry_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace tnrx::fs
