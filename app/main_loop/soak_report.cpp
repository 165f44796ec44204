/*
 * Prints a line of resident memory, open descriptors and renderer counts at frame intervals, to
 * show whether they grow over a long run. The state lives in a static without a lock, so calls
 * belong on one thread.
 */
#include "app/main_loop/soak_report.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/gx2/gx2.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

// An interval of 0 turns the report off; otherwise the first line is due at frame `every`, not at
// frame 0.
struct SoakState {
    uint32_t every = 0;
    uint32_t next = 0;
    SoakState() {
        every = tnrx::env::u32(tnrx::env::Var::soak_every, 10);
        next = every;
    }
};

unsigned long long resident_kib() {
    unsigned long long pages_total = 0, pages_resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu %llu", &pages_total, &pages_resident) != 2) pages_resident = 0;
        std::fclose(f);
    }
    // statm counts in pages: 25600 pages of 4096 bytes are 102400 KiB. An unreadable file gives 0.
    return pages_resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) / 1024;
}

int open_descriptors() {
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n - 1;  // the iterator's own descriptor
}

}  // namespace

void soak_report(uint32_t frames, bool last) {
    static SoakState state;
    // Without an interval even the last call prints nothing. Skipped multiples share one line:
    // with 100, a call at frame 350 moves next to 400.
    if (state.every == 0 || (frames < state.next && !last)) return;
    while (state.next <= frames) state.next += state.every;
    const std::string counts = tnrx::gfx::gx2_resource_counts();
    std::printf("soak: frame %u rss_kib %llu fds %d%s%s\n", frames, resident_kib(), open_descriptors(),
                counts.empty() ? "" : " ", counts.c_str());
    std::fflush(stdout);
}

}  // namespace tnrx::app
