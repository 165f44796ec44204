// The running program's file, as the system names it (/proc/self/exe).
#pragma once

#include <filesystem>

namespace tnrx::platform {

// `fallback` (empty when null) when the system does not tell it.
std::filesystem::path executable_path(const char* fallback);

}  // namespace tnrx::platform
