/*
 * Runs zenity's file or folder chooser as a child process and hands its answer to a callback on a
 * worker thread. A show call builds the arguments; run spawns the child with its stdout on a pipe
 * and returns at once, while the worker reads the pipe, reaps the child and then calls back.
 * mutex_ guards child_, which is above 0 from the spawn until the worker has reaped it.
 * on_file_dialog is a callback of this kind and stores the paths under the queue's own lock.
 */
#include "boot/ui/file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace tnrx::boot::ui {

namespace {

// What can be read from fd until its end.
std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
}

}  // namespace

// An error (null) and a cancel (an empty list) both clear dialog_open and add no path, but null
// must not be walked.
void on_file_dialog(void* user_data, const char* const* files, int /*filter*/) {
    auto* queue = static_cast<PathQueue*>(user_data);
    std::lock_guard lock(queue->path_mutex);
    queue->dialog_open = false;
    if (!files) return;
    for (const char* const* f = files; *f; ++f)
        queue->chosen_paths.emplace_back(std::u8string(reinterpret_cast<const char8_t*>(*f)));
}

// Tries each PATH entry in turn and skips empty ones. With "/usr/bin:/bin" the first entry ends at
// 8 and the second at 13, the end of the string; start is then 14 and the loop stops.
bool ZenityFileDialog::available() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/zenity").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ZenityFileDialog::~ZenityFileDialog() {
    {
        // The lock is released before the join, because the worker needs mutex_ to clear child_
        // and could not finish otherwise. The callback has run by the time the join returns, so
        // user_data must still be alive here.
        std::lock_guard lock(mutex_);
        if (child_ > 0) kill(child_, SIGTERM);
    }
    if (worker_.joinable()) worker_.join();
}

bool ZenityFileDialog::show_open_file(FileDialogCallback callback, void* user_data,
                                      std::span<const DialogFilter> filters) {
    std::vector<std::string> args = {"zenity", "--file-selection", "--title=Open"};
    for (const DialogFilter& f : filters) {
        const std::string pattern = std::string(f.pattern) == "*" ? "*" : std::string("*.") + f.pattern;
        args.push_back(std::string("--file-filter=") + f.name + " | " + pattern);
    }
    return run(std::move(args), callback, user_data);
}

bool ZenityFileDialog::show_open_folder(FileDialogCallback callback, void* user_data) {
    return run({"zenity", "--file-selection", "--directory", "--title=Open"}, callback, user_data);
}

bool ZenityFileDialog::run(std::vector<std::string> args, FileDialogCallback callback, void* user_data) {
    if (!available()) return false;
    std::lock_guard lock(mutex_);
    if (child_ > 0) return false;  // one dialog at a time
    // The last worker has cleared child_ but may still be in its callback, and assigning over a
    // joinable std::thread would terminate the program. A callback must not open a dialog on this
    // same object: it would be joining its own thread.
    if (worker_.joinable()) worker_.join();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // zenity's desktop warnings (dconf, D-Bus, GTK) come with every dialog: its stderr is
    // kept aside and shown only when the dialog itself fails.
    const int err = memfd_create("zenity-stderr", MFD_CLOEXEC);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end, the worker's read would never reach the end of the
    // pipe.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        if (err >= 0) close(err);
        return false;
    }
    // Set while mutex_ is still held, so the worker cannot clear child_ first.
    child_ = pid;
    worker_ = std::thread([this, pid, fd = out[0], err, callback, user_data] {
        // Reading comes before waiting: a child blocked on a full pipe would never exit.
        std::string text = read_to_end(fd);
        close(fd);
        int status = 0;
        const bool waited = waitpid(pid, &status, 0) == pid;
        {
            std::lock_guard lock(mutex_);
            child_ = -1;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // Exit 0: chosen; 1: cancelled (an empty list); anything else is an error.
        if (waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty()) {
            const char* files[] = {text.c_str(), nullptr};
            callback(user_data, files, -1);
        } else if (waited && WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
            const char* files[] = {nullptr};
            callback(user_data, files, -1);
        } else {
            // A failed dialog shows what zenity said; one closed by the destructor does not.
            const bool closed = waited && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
            // The child wrote through the same file offset, so it is moved back to 0 before
            // reading.
            const std::string said =
                err >= 0 && !closed && lseek(err, 0, SEEK_SET) == 0 ? read_to_end(err) : "";
            if (!said.empty()) std::fprintf(stderr, "%s%s", said.c_str(), said.back() == '\n' ? "" : "\n");
            callback(user_data, nullptr, -1);
        }
        if (err >= 0) close(err);
    });
    return true;
}

}  // namespace tnrx::boot::ui
