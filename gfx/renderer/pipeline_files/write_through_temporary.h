// Writing a renderer file whole or not at all: the bytes go to a temporary file beside it
// (a rewrite temporary, platform/rewrite_temporary.h), which is then renamed onto the
// target, so a crash or a failed write never leaves a torn file. False when any step
// fails; the temporary is removed then and the target is untouched.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tnrx::gfx {

// sync: flush the temporary to the disk before the rename (for files written rarely).
bool write_through_temporary(const std::filesystem::path& target, const void* data, size_t size, bool sync);

}  // namespace tnrx::gfx
