#include "app/window_size.h"

#include <cstdio>

namespace tnrx::app {
namespace {

void read_size(const char* text, WindowSize& size) {
    int w = size.width, h = size.height;
    // sscanf stores each number it parses and stops at the first mismatch.
    std::sscanf(text, "%dx%d", &w, &h);
    size.width = w;
    size.height = h;
}

}  // namespace

WindowSize window_size(const std::string& setting, const char* env) {
    WindowSize size;
    read_size(setting.c_str(), size);
    if (env) read_size(env, size);
    return size;
}

}  // namespace tnrx::app
