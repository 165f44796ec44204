#include "app/options/window_size.h"

#include <cstdio>

namespace tnrx::app {
namespace {

void read_size(const char* text, WindowSize& size) {
    int w = 0, h = 0;
    // sscanf stores each number it parses and stops at the first mismatch. A side of 0 or
    // less would ask for a window that cannot exist: it leaves that side as it was.
    const int parsed = std::sscanf(text, "%dx%d", &w, &h);
    if (parsed >= 1 && w > 0) size.width = w;
    if (parsed >= 2 && h > 0) size.height = h;
}

}  // namespace

WindowSize window_size(const std::string& setting, const char* env) {
    WindowSize size;
    read_size(setting.c_str(), size);
    if (env) read_size(env, size);
    return size;
}

}  // namespace tnrx::app
