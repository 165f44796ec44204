#include "app/startup/headless_open.h"

#include <system_error>

#include "platform/thread_name.h"

namespace tnrx::app {
namespace {

bool open_headless(tnrx::gfx::Presenter& presenter) {
    return presenter.presenter_open("Vanteo", 1280, 720, true);
}

}  // namespace

HeadlessOpen::HeadlessOpen(tnrx::gfx::Presenter& presenter) : presenter_(presenter) {
    try {
        thread_ = std::thread([this] {
            // The driver's own threads inherit this name, as they did the host main
            // thread's when it opened the presenter itself.
            set_thread_name("host main (Vulkan open)");
            opened_ = open_headless(presenter_);
        });
    } catch (const std::system_error&) {
    }
}

HeadlessOpen::~HeadlessOpen() { wait(); }

bool HeadlessOpen::wait() {
    if (done_) return opened_;
    if (thread_.joinable()) thread_.join();
    else opened_ = open_headless(presenter_);
    done_ = true;
    return opened_;
}

}  // namespace tnrx::app
