/*
 * Gathers stack samples into per-thread counters and turns those into the report text.
 * add_profile_sample counts by raw address and looks up no names; report_thread names the
 * addresses afterwards and merges those that share a name. Percentages are of the thread's own
 * samples, so threads do not add up to 100% together.
 */
#include "app/debug/profile_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/symbol_lookup.h"

namespace tnrx::app {
namespace {

// Formats twice: the first pass only measures, the second writes. The extra byte in the size is
// the string's own terminator; a formatting error gives an empty string.
std::string format(const char* fmt, auto... args) {
    const int n = std::snprintf(nullptr, 0, fmt, args...);
    std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    std::snprintf(s.data(), s.size() + 1, fmt, args...);
    return s;
}

using Counts = std::map<std::string, uint64_t>;

// Largest count first, then text in descending byte order; at most limit entries.
std::vector<std::pair<uint64_t, std::string>> largest(const Counts& counts, size_t limit) {
    std::vector<std::pair<uint64_t, std::string>> list;
    for (const auto& [text, count] : counts) list.emplace_back(count, text);
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a > b; });
    if (list.size() > limit) list.resize(limit);
    return list;
}

void print_list(std::string& out, const char* label, const Counts& counts, size_t limit, uint64_t samples) {
    for (const auto& [count, text] : largest(counts, limit)) {
        out +=
            format("   %s %5.1f%%  %s\n", label, static_cast<double>(count) * 100.0 / samples, text.c_str());
    }
}

void report_thread(std::string& out, const ProfileThread& t, const std::string& executable,
                   const AddressNamer& name) {
    // One address can occur in all three tables, so each is looked up once per thread. References
    // handed out by named stay valid while the map grows.
    std::unordered_map<uintptr_t, std::string> names;
    auto named = [&](uintptr_t a) -> const std::string& {
        auto it = names.find(a);
        if (it == names.end()) it = names.emplace(a, name(a)).first;
        return it->second;
    };
    Counts self, inclusive, waits;
    for (const auto& [a, count] : t.self) self[named(a)] += count;
    for (const auto& [a, count] : t.inclusive) {
        uint64_t& best = inclusive[named(a)];
        // One sample can hold several addresses of one function, so adding them could pass 100%.
        // With 50 samples and counts of 40 and 30 the sum would show 140%; the maximum shows 80%.
        best = std::max<uint64_t>(best, count);
    }
    for (const auto& [key, count] : t.waits) {
        std::string text = named(key[0]);
        for (size_t i = 1; i < key.size(); ++i) {
            if (key[i]) text += "  <- " + named(key[i]);
        }
        waits[text] += count;
    }

    const double in_image = static_cast<double>(t.samples_in_image) * 100.0 / t.samples;
    out += format("\n== %s (tid %lu): %llu samples, %.1f%% in %s\n",
                  t.name.empty() ? "(unnamed)" : t.name.c_str(), static_cast<unsigned long>(t.tid),
                  static_cast<unsigned long long>(t.samples), in_image, executable.c_str());
    // Idle means under 2% of samples in the image: of 1000 samples, 19 qualify (950 < 1000) and 20
    // do not.
    if (t.samples_in_image * 50 < t.samples && waits.size() <= 2) {
        print_list(out, "idle", waits, 1, t.samples);
        return;
    }
    print_list(out, "self", self, 15, t.samples);
    print_list(out, "incl", inclusive, 30, t.samples);
    print_list(out, "wait", waits, 10, t.samples);
}

}  // namespace

void add_profile_sample(ProfileThread& t, const uintptr_t* frames, int count, ImageRange image) {
    if (count <= 0) return;
    ++t.samples;
    ++t.self[frames[0]];
    for (int i = 0; i < count; ++i) {
        // A recursive function counts once per sample.
        if (std::find(frames, frames + i, frames[i]) == frames + i) ++t.inclusive[frames[i]];
    }
    if (image.contains(frames[0])) {
        ++t.samples_in_image;
        return;
    }
    // Unused places stay 0 and are skipped by the report. With A and B in the image, the stack
    // lib1, lib2, A, lib3, B gives the key lib1, A, B, 0.
    std::array<uintptr_t, 4> key{frames[0], 0, 0, 0};
    size_t k = 1;
    for (int i = 1; i < count && k < key.size(); ++i) {
        if (image.contains(frames[i])) key[k++] = frames[i];
    }
    ++t.waits[key];
}

std::string profile_address_name(uintptr_t address) {
    if (address == 0) return "?";
    const tnrx::platform::CodeSymbol s = tnrx::platform::lookup_code_symbol(address);
    const std::string module = s.has_module ? s.module : "?";
    if (s.has_symbol) return module + "!" + s.symbol;
    return format("%s+0x%llX", module.c_str(), static_cast<unsigned long long>(address - s.module_base));
}

std::string profile_report(std::vector<ProfileThread>& threads, double seconds, const std::string& executable,
                           const AddressNamer& name) {
    std::stable_sort(threads.begin(), threads.end(),
                     [](const auto& a, const auto& b) { return a.samples_in_image > b.samples_in_image; });
    std::string out = format(
        "profile: %.1f s, %zu threads (busiest in %s first; %% of that "
        "thread's samples)\n",
        seconds, threads.size(), executable.c_str());
    for (const ProfileThread& t : threads) {
        // Skipping threads without samples also keeps the divisions in report_thread from dividing
        // by zero.
        if (t.samples > 0) report_thread(out, t, executable, name);
    }
    return out;
}

}  // namespace tnrx::app
