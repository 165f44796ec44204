// The debugging aids over the sample title: the memory peek at an exit limit (address
// and search mode), the profiler's blocks for the busy worker and the main thread that
// waits for it, and the read and write watch on the worker's counter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sample/features/debug/layout.h"
#include "tests/fixtures/run_program.h"

namespace {

using namespace tnrx::sample;

// ThreadSanitizer runs a busy thread's sampling handler only when the thread next enters
// one of its interceptors: on a loaded machine the worker may end before any sample.
#if defined(__SANITIZE_THREAD__)
constexpr bool kBusyThreadsAlwaysSampled = false;
#else
constexpr bool kBusyThreadsAlwaysSampled = true;
#endif

RunResult run_sample(const TempFolder& tmp, std::map<std::string, std::string> env) {
    RunOptions options;
    options.env = std::move(env);
    return run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp,
               options);
}

TEST(DebugEndToEnd, PeekAtAnExitLimitPrintsWordsAndFindsTheStoredValue) {
    static_assert(debug::kCounter == 0x10090900);
    TempFolder tmp;
    // The limit is the first frame the graphics feature presents: an event, not a time, so
    // the run stops at the same point however loaded the machine is. By then the debug
    // worker has finished and the main program's freed heap block still holds its pattern.
    // 0x10090900 + 0x9F700 = 0x10130000, past the end of .bss: not committed.
    RunResult r = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "1"}, {"TNRX_PEEK", "@10090900:0,9F700"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const size_t end = r.out.find("TNRX_EXIT_AFTER_FRAMES reached");
    ASSERT_NE(end, std::string::npos) << r.out;
    const size_t peek = r.out.find("peek 10090900: +0=", end);
    ASSERT_NE(peek, std::string::npos) << r.out;
    // The worker's counter at its last value.
    const unsigned long counter = std::strtoul(r.out.c_str() + peek + 18, nullptr, 16);
    EXPECT_EQ(counter, static_cast<unsigned long>(debug::kRounds));
    EXPECT_EQ(r.out.substr(peek + 26, 19), " +9F700=00000000\n") << r.out;

    r = run_sample(tmp, {{"TNRX_EXIT_AFTER_FRAMES", "1"}, {"TNRX_PEEK", "5AFEF00D:0,4"}});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string heap = "[OSReport] sample: heap block ";
    const size_t at = r.out.find(heap);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string block = r.out.substr(at + heap.size(), 8);
    EXPECT_NE(r.out.find("peek " + block + ": +0=5AFEF00D +4="), std::string::npos) << r.out;
}

TEST(DebugEndToEnd, ProfileShowsTheBusyWorkerAndTheMainThreadWaitingForIt) {
    TempFolder tmp;
    const RunResult r = run_sample(tmp, {{"TNRX_PROFILE", "1"}});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"profiler: sampling all threads (~1 kHz)\n", "guest called exit(7)\n", "profile: "});

    // Blocks are headed by the full thread name, longer than the system's 15 characters.
    const size_t worker = r.out.find("\n== guest OSThread 10090000 entry 02E87100 prio 16 (tid ");
    if (kBusyThreadsAlwaysSampled || worker != std::string::npos) {
        ASSERT_NE(worker, std::string::npos) << r.out;
        const std::string worker_block = r.out.substr(worker, r.out.find("\n==", worker + 1) - worker);
        EXPECT_NE(worker_block.find("   self "), std::string::npos) << worker_block;
        EXPECT_NE(worker_block.find("  vanteo!guest_02e87100(GuestContext*, unsigned char*)\n"),
                  std::string::npos)
            << worker_block;
    }

    const size_t main = r.out.find("\n== guest main thread (core 1) (tid ");
    ASSERT_NE(main, std::string::npos) << r.out;
    const std::string main_block = r.out.substr(main, r.out.find("\n==", main + 1) - main);
    // Waiting in the join handler, called from the feature's entry (through the import
    // stub under ThreadSanitizer, which keeps tail calls from being jumps).
#if defined(__SANITIZE_THREAD__)
    const char* const join_from_entry =
        "os_join_thread(GuestContext*, unsigned char*)  <- "
        "vanteo!import_coreinit_OSJoinThread(GuestContext*, unsigned char*)  <- "
        "vanteo!guest_02e87000(";
#else
    const char* const join_from_entry =
        "os_join_thread(GuestContext*, unsigned char*)  <- vanteo!guest_02e87000(";
#endif
    const size_t wait = main_block.find(join_from_entry);
    ASSERT_NE(wait, std::string::npos) << main_block;
    const size_t line = main_block.rfind('\n', wait);
    const std::string label = main_block.substr(line + 1, 8);
    EXPECT_TRUE(label == "   wait " || label == "   idle ") << main_block;
}

TEST(DebugEndToEnd, ReadWatchNamesTheWorkerAsReaderAndWriter) {
    TempFolder tmp;
    RunResult r = run_sample(tmp, {{"TNRX_WATCH_READ", "10090900"}, {"TNRX_TRACE", "1"}});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    // The watch's report comes before the import counts.
    expect_in_order(r.out,
                    {"read watch: 10090900\n", "guest memory at ", "read watch: guest 10090900 armed\n",
                     "guest called exit(7)\n", "read watch: ", " distinct readers\n", "import calls: "});
    // Its load and its store: two readers at least (the last load of the result too).
    const size_t report = r.out.find(" distinct readers\n");
    ASSERT_NE(report, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  guest_02e87100(GuestContext*, unsigned char*)+0x", report), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("writes per second"), std::string::npos);

    // The second a write falls in depends on the machine's load, so any row counts.
    r = run_sample(tmp, {{"TNRX_WATCH_READ", "10090900"}, {"TNRX_WATCH_WRITES", "1"}});
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"read watch: 1 distinct readers\n", "  guest_02e87100(GuestContext*, unsigned char*)+0x",
                     "read watch: writes per second (s, count, writer <- caller)\n", "  t ",
                     "  guest_02e87100(GuestContext*, unsigned char*)+0x"});
}

}  // namespace
