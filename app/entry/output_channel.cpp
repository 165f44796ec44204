#include "app/entry/output_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_write.h"
#include "platform/text_format.h"

namespace tnrx::app {

namespace {

bool usable(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    // A desktop launch connects stdout to the journal's socket or to /dev/null: the user
    // would never see those lines, so they count as no console.
    if (S_ISSOCK(st.st_mode)) return false;
    struct stat null_device;
    if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_device) == 0 && st.st_rdev == null_device.st_rdev) {
        return false;
    }
    return true;
}

}  // namespace

bool stdout_usable() { return usable(STDOUT_FILENO); }

bool stderr_usable() { return usable(STDERR_FILENO); }

bool set_up_output_channel(const std::filesystem::path& log_file) {
    bool redirected = false;
    if (!stdout_usable()) {
        tnrx::platform::WriteError failure = tnrx::platform::make_folders(log_file.parent_path());
        // One open file description for both streams: each write lands at the end, so
        // neither stream overwrites the other's lines.
        const int fd =
            failure ? -1
                    : ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        const int refused = errno;
        if (fd < 0 && !failure) failure = {log_file, refused};
        // Without the log the output reaches nobody: a stderr that someone reads (a
        // terminal while stdout goes to /dev/null) is told why.
        if (fd < 0 && stderr_usable())
            std::fprintf(
                stderr, "log: %s\n",
                tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
        if (fd >= 0) {
            if (fd != STDOUT_FILENO) ::dup2(fd, STDOUT_FILENO);
            if (fd != STDERR_FILENO) ::dup2(fd, STDERR_FILENO);
            if (fd > STDERR_FILENO) ::close(fd);
            else ::fcntl(fd, F_SETFD, 0);  // a standard stream stays open across exec
            std::clearerr(stdout);
            std::clearerr(stderr);
            redirected = true;
        }
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return redirected;
}

}  // namespace tnrx::app
