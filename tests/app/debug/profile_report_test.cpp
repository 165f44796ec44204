// The profiler's records and report over made-up stacks: self, inclusive (a recursive
// function once per sample) and wait tables, idle threads, ordering, thread names, and
// how code addresses are named.
#include "app/debug/profile_report.h"

#include <gtest/gtest.h>

#include <map>

using namespace tnrx::app;

extern "C" [[gnu::noinline]] int profile_report_test_function(int x) {
    asm volatile("" ::: "memory");
    return x * 3 + 1;
}

namespace {

// Image [0x1000, 0x2000); names by address, the same name for addresses of one function.
const ImageRange kImage{0x1000, 0x2000};
std::string fake_name(uintptr_t a) {
    static const std::map<uintptr_t, std::string> names = {
        {0x1010, "img!busy"},       {0x1014, "img!busy"},   {0x1100, "img!outer"},
        {0x1200, "img!main"},       {0x1300, "img!rec"},    {0x9000, "libc!futex_wait"},
        {0x9100, "libc!nanosleep"}, {0x9200, "libc!helper"}};
    auto it = names.find(a);
    return it == names.end() ? "?" : it->second;
}

void add(ProfileThread& t, std::vector<uintptr_t> frames, int times = 1) {
    for (int i = 0; i < times; ++i)
        add_profile_sample(t, frames.data(), static_cast<int>(frames.size()), kImage);
}

TEST(ProfileReport, SelfInclusiveAndWaitTablesOfABusyThread) {
    std::vector<ProfileThread> threads(1);
    ProfileThread& t = threads[0];
    t.tid = 41;
    t.name = "guest main thread (core 1) with a name longer than fifteen";
    add(t, {0x1010, 0x1100, 0x1200}, 3);
    add(t, {0x1014, 0x1100, 0x1200}, 3);  // another address of busy: one self name
    // A recursive function: four frames of it, one inclusive count per sample.
    add(t, {0x1300, 0x1300, 0x1300, 0x1300, 0x1200}, 2);
    // Waits: the innermost address outside, then the first three frames inside.
    add(t, {0x9000, 0x9200, 0x1100, 0x9200, 0x1200, 0x1300, 0x1010}, 2);
    EXPECT_EQ(t.samples, 10u);
    EXPECT_EQ(t.samples_in_image, 8u);
    EXPECT_EQ(t.inclusive.at(0x1300), 4u);  // 2 recursive samples + 2 waits
    EXPECT_EQ(t.waits.size(), 1u);
    EXPECT_EQ(t.waits.begin()->first, (std::array<uintptr_t, 4>{0x9000, 0x1100, 0x1200, 0x1300}));

    const std::string report = profile_report(threads, 1.25, "vanteo", fake_name);
    EXPECT_EQ(report,
              "profile: 1.2 s, 1 threads (busiest in vanteo first; % of that thread's samples)\n"
              "\n== guest main thread (core 1) with a name longer than fifteen (tid 41): 10 samples, "
              "80.0% in vanteo\n"
              "   self  60.0%  img!busy\n"
              "   self  20.0%  libc!futex_wait\n"
              "   self  20.0%  img!rec\n"
              "   incl 100.0%  img!main\n"
              "   incl  80.0%  img!outer\n"
              // Largest count of one address, not the sum: busy's two addresses hold 3 and 3+2.
              "   incl  50.0%  img!busy\n"
              "   incl  40.0%  img!rec\n"
              "   incl  20.0%  libc!helper\n"
              "   incl  20.0%  libc!futex_wait\n"
              "   wait  20.0%  libc!futex_wait  <- img!outer  <- img!main  <- img!rec\n");
}

TEST(ProfileReport, IdleThreadsUnnamedThreadsAndTheBusiestFirst) {
    std::vector<ProfileThread> threads(3);
    threads[0].tid = 1;  // idle: nothing in the image, one wait
    add(threads[0], {0x9100, 0x1200}, 5);
    threads[1].tid = 2;
    threads[1].name = "worker";
    add(threads[1], {0x1010, 0x1200}, 2);
    threads[2].tid = 3;  // never answered: counted in the header, no block
    threads[2].name = "silent";

    const std::string report = profile_report(threads, 0.5, "tnrx_game_test", fake_name);
    EXPECT_EQ(report,
              "profile: 0.5 s, 3 threads (busiest in tnrx_game_test first; % of that thread's samples)\n"
              "\n== worker (tid 2): 2 samples, 100.0% in tnrx_game_test\n"
              "   self 100.0%  img!busy\n"
              "   incl 100.0%  img!main\n"
              "   incl 100.0%  img!busy\n"
              "\n== (unnamed) (tid 1): 5 samples, 0.0% in tnrx_game_test\n"
              "   idle 100.0%  libc!nanosleep  <- img!main\n");
}

TEST(ProfileReport, AThreadWaitingInThreePlacesIsNotIdle) {
    std::vector<ProfileThread> threads(1);
    add(threads[0], {0x9000, 0x1100});
    add(threads[0], {0x9100, 0x1100});
    add(threads[0], {0x9200, 0x1100});
    const std::string report = profile_report(threads, 1, "vanteo", fake_name);
    EXPECT_EQ(report.find("idle"), std::string::npos) << report;
    // Equal counts: the text that sorts later first.
    EXPECT_NE(report.find("   wait  33.3%  libc!nanosleep  <- img!outer\n"
                          "   wait  33.3%  libc!helper  <- img!outer\n"
                          "   wait  33.3%  libc!futex_wait  <- img!outer\n"),
              std::string::npos)
        << report;
}

TEST(ProfileReport, CodeAddressesAreNamedByModuleAndFunction) {
    const auto f = reinterpret_cast<uintptr_t>(&profile_report_test_function);
    const std::string name = profile_address_name(f + 1);
    EXPECT_EQ(name, profile_address_name(f + 4));
    const size_t bang = name.find('!');
    ASSERT_NE(bang, std::string::npos) << name;
    EXPECT_EQ(name.substr(bang + 1), "profile_report_test_function");
    EXPECT_EQ(name.find('/'), std::string::npos) << name;  // the file name, not its path
    EXPECT_EQ(profile_address_name(0), "?");
    // An address in no module.
    EXPECT_EQ(profile_address_name(0x10), "?+0x10");
}

}  // namespace
