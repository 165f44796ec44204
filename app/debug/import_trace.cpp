/*
 * Counts import calls by name and prints the end-of-run reports. install_import_trace clears the
 * table before it publishes trace_import_call as the hook, so a new run starts from zero. Hooked
 * calls update one shared map under its mutex; the report copies the map under the same mutex and
 * sorts the copy unlocked. Counting goes on whether or not the trace flag is set.
 */
#include "app/debug/import_trace.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "app/debug/profiler.h"
#include "app/debug/read_watch.h"
#include "os/thread/guest_thread.h"
#include "runtime/hle/hle_state.h"
#include "runtime/calls/import_stubs.h"

namespace tnrx::app {
namespace {

struct ImportCounts {
    std::mutex mutex;
    std::map<std::string, uint64_t> counts;
};

// Never destroyed: guest threads may still call imports while the process ends.
ImportCounts& import_call_counts() {
    static ImportCounts* counts = new ImportCounts;
    return *counts;
}

}  // namespace

void trace_import_call(const char* name) {
    HleOsState* os = hle_state();
    if (os->trace) tnrx::os::note_import_call(name);
    uint64_t count;
    {
        ImportCounts& c = import_call_counts();
        std::lock_guard lock(c.mutex);
        // A new name starts at 0, so its first call gives 1. Reading the value under the lock
        // gives concurrent callers different counts, so the printing below can stay outside the
        // lock.
        count = ++c.counts[name];
    }
    if (os->trace && count <= 3) {
        std::fprintf(stderr, "[import f%u] %s%s\n", os->frame_count.load(), name,
                     count == 3 ? " (further calls not shown)" : "");
    }
}

void install_import_trace() {
    // The counts are this run's: installing starts them over.
    {
        ImportCounts& c = import_call_counts();
        std::lock_guard lock(c.mutex);
        c.counts.clear();
    }
    import_trace_hook = &trace_import_call;
}

std::vector<std::pair<uint64_t, std::string>> import_counts_in_report_order() {
    std::vector<std::pair<uint64_t, std::string>> list;
    {
        ImportCounts& c = import_call_counts();
        std::lock_guard lock(c.mutex);
        for (const auto& [name, count] : c.counts) list.emplace_back(count, name);
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a > b; });
    return list;
}

void print_run_reports() {
    print_profile();
    print_read_watch();
    if (!hle_state()->trace) return;
    const auto list = import_counts_in_report_order();
    unsigned long long gx2 = 0;
    for (const auto& [count, name] : list) {
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        if (name.rfind("gx2.", 0) == 0) gx2 += count;
    }
    std::printf("import calls: %zu distinct\n", list.size());
    std::printf("gx2 calls: %llu\n", gx2);
    for (const auto& [count, name] : list) {
        std::printf("  %10llu %s\n", static_cast<unsigned long long>(count), name.c_str());
    }
}

}  // namespace tnrx::app
