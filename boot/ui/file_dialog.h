// The open-file dialog: the path queue its callback fills, the callback itself, and the
// dialog behind an interface (zenity when installed; tests fake it; without any dialog
// the title screen says so and a dropped file is the way to choose).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tnrx::boot::ui {

// Paths chosen in a dialog (or dropped on the window) not yet taken by the launcher.
struct PathQueue {
    std::mutex path_mutex;
    std::vector<std::filesystem::path> chosen_paths;
    bool dialog_open = false;  // from showing a dialog until its callback ran
};

// files: null-terminated UTF-8 paths, or null on error; filter: ignored. Any thread.
void on_file_dialog(void* path_queue, const char* const* files, int filter);

using FileDialogCallback = void (*)(void* user_data, const char* const* files, int filter);

struct DialogFilter {
    const char* name;
    const char* pattern;  // "wua", or "*" for every file
};

inline constexpr DialogFilter kGameFilters[] = {{"Console archive (*.wua)", "wua"}, {"All files", "*"}};

class FileDialog {
public:
    virtual ~FileDialog() = default;
    // Shows a single-selection open dialog; the callback runs once, later, on any thread.
    // False when no dialog can be shown (the callback then never runs).
    virtual bool show_open_file(FileDialogCallback callback, void* user_data,
                                std::span<const DialogFilter> filters) = 0;
    // The same for one folder; false where the dialog has no folder choice.
    virtual bool show_open_folder(FileDialogCallback, void*) { return false; }
};

// zenity --file-selection, run on a thread of its own; the destructor ends a dialog
// still showing and waits for its thread.
class ZenityFileDialog final : public FileDialog {
public:
    ~ZenityFileDialog() override;
    bool show_open_file(FileDialogCallback callback, void* user_data,
                        std::span<const DialogFilter> filters) override;
    bool show_open_folder(FileDialogCallback callback, void* user_data) override;
    static bool available();

private:
    bool run(std::vector<std::string> args, FileDialogCallback callback, void* user_data);
    std::mutex mutex_;
    std::thread worker_;
    pid_t child_ = -1;
};

}  // namespace tnrx::boot::ui
