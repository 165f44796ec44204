/*
 * Starts xdg-open as a child with its output sent to /dev/null, then lets the caller poll for the
 * outcome without blocking.
 */
#include "boot/ui/folder_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tnrx::boot::ui {

void FolderOpener::open(const std::string& url) {
    std::string program = "xdg-open", argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    child_ = spawned == 0 ? pid : -1;
    failed_ = spawned != 0;
}

bool FolderOpener::failed() {
    if (child_ > 0) {
        int status = 0;
        // With WNOHANG this gives 0 while xdg-open still runs, and failed_ stays as it was. A wait
        // that itself fails counts as a failed opening.
        const pid_t done = waitpid(child_, &status, WNOHANG);
        if (done == child_ || done < 0) {
            child_ = -1;
            failed_ = done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
    }
    // Reading clears the flag, so one failure is reported once.
    const bool was = failed_;
    failed_ = false;
    return was;
}

}  // namespace tnrx::boot::ui
