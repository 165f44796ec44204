#include "app/input_startup.h"

namespace tnrx::app {

// INPUT LAYER: the calls named in input_startup.h go here when the input layer lands.
void input_before_window() {}

void input_after_window(const tnrx::boot::AppPaths& paths, tnrx::gfx::Presenter& presenter) {
    (void)paths;
    (void)presenter;
}

void input_headless(const tnrx::boot::AppPaths& paths) { (void)paths; }

}  // namespace tnrx::app
