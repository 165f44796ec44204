// The sampling profiler's records and report: one record per sampled thread (self and
// inclusive counts per code address, waits outside the program's image keyed by the
// innermost address and the first three frames inside it), and the report text printed
// at the end of the run. Used by the sampler thread only, then by the report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace tnrx::app {

// The program's own image [start, end).
struct ImageRange {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool contains(uintptr_t a) const { return a >= start && a < end; }
};

struct ProfileThread {
    pid_t tid = 0;
    std::string name;  // full name from the thread registry, "" when it set none
    uint64_t samples = 0;
    uint64_t samples_in_image = 0;
    std::unordered_map<uintptr_t, uint32_t> self;
    std::unordered_map<uintptr_t, uint32_t> inclusive;
    std::map<std::array<uintptr_t, 4>, uint32_t> waits;
    bool blocks_sampling = false;  // blocks SIGPROF: skipped until the next refresh
};

// Adds one stack (frames[0] innermost); a stack without frames is not counted.
void add_profile_sample(ProfileThread& thread, const uintptr_t* frames, int count, ImageRange image);

// "module!symbol" for an address inside an exported function (every address of a
// function gets the same name), else "module+0xOFFSET"; "?" for 0.
std::string profile_address_name(uintptr_t address);

using AddressNamer = std::function<std::string(uintptr_t)>;

// The report: the header line, then a block per thread with samples, busiest in the
// image first; executable names the image (the running program's file). Sorts threads.
std::string profile_report(std::vector<ProfileThread>& threads, double seconds, const std::string& executable,
                           const AddressNamer& name = profile_address_name);

}  // namespace tnrx::app
