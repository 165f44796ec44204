// The import-call trace (TNRX_TRACE): every import call counted by name, the first three
// calls of each printed, the counts reported at the end of the run. trace_import_call
// runs on every guest thread at once; print_run_reports on the host main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tnrx::app {

// The import trace hook: counts the call and prints "[import f%u] %s%s" for the first
// three calls of each name. name lives for the whole run.
void trace_import_call(const char* name);

// Installs trace_import_call as the stubs' trace hook, with no calls counted yet; before
// any guest code runs.
void install_import_trace();

// The end-of-run reports: the profile and the read watch when they were switched on,
// then, with the trace on, the import counts, most called first.
void print_run_reports();

// (count, name) pairs in report order: descending count, then descending name.
std::vector<std::pair<uint64_t, std::string>> import_counts_in_report_order();

}  // namespace tnrx::app
