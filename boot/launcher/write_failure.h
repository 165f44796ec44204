// A file of the player's that the launcher could not write (config.ini, mods.ini,
// input.ini on a full disk or in a folder that cannot be written): the old file stays
// whole, but the change just made is not kept, so the player is told.
#pragma once

#include <filesystem>
#include <string>

namespace tnrx::boot {

// "launcher: can't write <file>: <the system's reason>", printed on stderr; returned for
// the toast.
std::string report_write_failure(const std::filesystem::path& file, int error);

}  // namespace tnrx::boot
