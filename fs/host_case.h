// Name lookup in host folders that behaves like the case-insensitive file systems dumps
// and saves come from: each component is taken exactly when it exists, else the first
// ASCII case-insensitive match (in byte order of the names), else as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tnrx::fs {

// `rel` is UTF-8, '/'-separated, below `root`; empty components are skipped and ""
// gives `root`. Nothing when `rel` holds a NUL byte, which no host path can carry.
std::optional<std::filesystem::path> resolve_host_case(const std::filesystem::path& root,
                                                       std::string_view rel);

// `folder`/`name`, exactly or by the same case-insensitive match. The fallback reads the
// folder's listing once and keeps it (see forget_host_listings).
std::filesystem::path child_host_case(const std::filesystem::path& folder, std::string_view name);

// Drops the kept listings of `path` and of every folder above it. Whatever Vanteo creates,
// removes or renames in a host folder calls this for the path it changed.
void forget_host_listings(const std::filesystem::path& path);

// ASCII case-insensitive equality (A-Z folded to a-z, other bytes compared exactly).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace tnrx::fs
