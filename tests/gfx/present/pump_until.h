// The presenter's events pumped, 10 ms apart, until pred holds or `ms` have passed (the X
// server answers asynchronously); true when pred held.
#pragma once

#include <chrono>
#include <thread>

#include "gfx/present/presenter.h"

template <typename Pred>
bool pump_until(tnrx::gfx::Presenter& p, Pred pred, int ms = 1000) {
    for (int i = 0; i < ms / 10; ++i) {
        p.pump_events();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
