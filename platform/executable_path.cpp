/*
 * Resolves the /proc/self/exe link without throwing, and answers with the caller's fallback when
 * the link cannot be read.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace tnrx::platform {

std::filesystem::path executable_path(const char* fallback) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec || self.empty() ? std::filesystem::path(fallback ? fallback : "") : self;
}

}  // namespace tnrx::platform
