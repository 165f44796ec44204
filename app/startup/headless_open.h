// The headless presenter opened on a thread of its own as soon as a headless run is
// known: Vulkan's instance and device (tens of milliseconds on a software driver) come up
// while the start-up validates the dump, checks the shader cache and loads the executable.
// The start-up waits for it before it changes the environment or stdout's buffering,
// which the driver's thread may read. Host main thread only; the destructor waits too.
#pragma once

#include <thread>

#include "gfx/present/presenter.h"

namespace tnrx::app {

class HeadlessOpen {
public:
    explicit HeadlessOpen(tnrx::gfx::Presenter& presenter);
    ~HeadlessOpen();
    HeadlessOpen(const HeadlessOpen&) = delete;
    HeadlessOpen& operator=(const HeadlessOpen&) = delete;

    // presenter_open's result (presenter.error holds the reason of a failure). Opens here,
    // on the caller's thread, when no thread could be started. Any number of calls.
    bool wait();

private:
    tnrx::gfx::Presenter& presenter_;
    std::thread thread_;
    bool done_ = false;
    bool opened_ = false;
};

}  // namespace tnrx::app
