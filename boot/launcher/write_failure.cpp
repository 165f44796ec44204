/*
 * Words a failed write once, for stderr and for the caller.
 */
#include "boot/launcher/write_failure.h"

#include <cstdio>
#include <cstring>

#include "platform/text_format.h"

namespace tnrx::boot {

std::string report_write_failure(const std::filesystem::path& file, int error) {
    const std::string line = "launcher: can't write " + file.string() + ": " + std::strerror(error);
    // Only the printed copy is escaped; the returned line keeps the path's own bytes.
    std::fprintf(stderr, "%s\n", tnrx::platform::escaped_for_report(line).c_str());
    std::fflush(stderr);
    return line;
}

}  // namespace tnrx::boot
