// Writing a file that holds the user's data: the text goes to a temporary file beside
// it (a rewrite temporary, platform/rewrite_temporary.h), is flushed to disk and renamed over the old file, so a failed write leaves the old
// file whole. A symbolic link is written through (the file it names is replaced) and the
// file's permissions are kept. False when any step fails (the temporary is removed then).
#pragma once

#include <filesystem>
#include <string>

namespace tnrx::platform {

bool replace_file_contents(const std::filesystem::path& file, const std::string& text);

}  // namespace tnrx::platform
