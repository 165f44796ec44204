// Guest volume paths: components split at '/' and '\', empty and "." dropped, ".."
// removing the one before it. Climbing above the root makes a path invalid.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tnrx::fs {

// The components of `path`; nothing when a ".." has nothing left to remove.
std::optional<std::vector<std::string>> split_guest_path(std::string_view path);

// Every component preceded by '/' ("" for the root); the input unchanged when invalid.
std::string normalize_guest_path(std::string_view path);

}  // namespace tnrx::fs
