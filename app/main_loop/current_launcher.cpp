/*
 * Shares the launcher through one atomic pointer without owning it: the owner stores null before
 * destroying it.
 */
#include "app/main_loop/current_launcher.h"

#include <atomic>

namespace tnrx::app {
namespace {
std::atomic<tnrx::boot::Launcher*> g_launcher{nullptr};
}

tnrx::boot::Launcher* current_launcher() { return g_launcher.load(); }
void set_current_launcher(tnrx::boot::Launcher* launcher) { g_launcher.store(launcher); }

}  // namespace tnrx::app
