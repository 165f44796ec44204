#pragma once
// input.ini in the data folder: the reader that loads it at start (then opens the
// gamepads) and the writer that the launcher's controls page saves with. Both hold the
// input mutex for their whole run, file access included; host main thread.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_write.h"

namespace tnrx::input {

// Defaults first, then the file's lines over them; unusable lines are reported on stderr
// with their line number and skipped. A missing file leaves the defaults, silently; one
// there that cannot be read (a folder, a FIFO, a device, over 16 MiB) leaves them too, told
// as "cannot read <path>: <reason>; using the default controls". With
// gamepads, starts SDL's gamepad subsystem and opens every connected gamepad.
void load_input_config(const std::filesystem::path& data_folder, bool with_gamepads);
// Writes input.ini from the current state (to a temporary file, flushed, renamed over the
// old one). False when the loader never ran or writing failed; the old file then stays.
// `failure` (when set) receives the path and errno of a failed write, empty otherwise;
// `error` the errno alone, 0 otherwise.
bool write_controls_file(tnrx::platform::WriteError* failure);
bool write_controls_file(int* error = nullptr);
// The file write_controls_file writes (empty before the loader ran).
std::filesystem::path controls_file_path();
// "lefttrigger", "righttrigger", else SDL's name of the button ("" when it has none).
std::string controller_key_name(int32_t code);

}  // namespace tnrx::input
