// The display library's own lines off the terminal while SDL picks its video driver. With
// the X server out of reach (a stale DISPLAY, ssh without forwarding) SDL tries Wayland
// next, and the Wayland client library prints "error: XDG_RUNTIME_DIR is invalid or not set
// in the environment." to stderr when it cannot connect either; the failure still reaches
// the caller through SDL's error text, which Vanteo explains in its own line. Outside such
// a scope the library's lines reach stderr as they did. Without the library nothing changes.
#pragma once

namespace tnrx::platform {

class QuietDisplayLibrary {
public:
    QuietDisplayLibrary();
    ~QuietDisplayLibrary();
    QuietDisplayLibrary(const QuietDisplayLibrary&) = delete;
    QuietDisplayLibrary& operator=(const QuietDisplayLibrary&) = delete;
};

}  // namespace tnrx::platform
