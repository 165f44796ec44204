// Opening a folder in the desktop's file manager through xdg-open, watched without
// blocking. SDL's open-a-URL call cannot tell that nothing opened (it does not wait for
// xdg-open), so the launcher runs xdg-open itself and asks each frame whether the last
// opening failed, to say where the folder is instead. xdg-open's own lines go nowhere:
// the failure is reported by the caller. Host main thread only.
#pragma once

#include <sys/types.h>

#include <string>

namespace tnrx::boot::ui {

class FolderOpener {
public:
    // Starts xdg-open for the URL; a start that fails counts as a failed opening.
    void open(const std::string& url);
    // True once after an opening failed: xdg-open missing, or its exit code not 0.
    bool failed();

private:
    pid_t child_ = -1;
    bool failed_ = false;
};

}  // namespace tnrx::boot::ui
