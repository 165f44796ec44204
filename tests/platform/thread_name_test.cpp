/*
 * Checks that a thread's full name can be looked up by thread id while the system holds at most 15
 * bytes of name. Threads name themselves and read the result back by id and, where the system's
 * copy matters, through pthread_getname_np.
 */
#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

using namespace tnrx::platform;

TEST(ThreadName, FullNameInRegistryShortNameInSystem) {
    pid_t tid = 0;
    std::string seen_inside;
    char system_name[32] = {};
    std::thread t([&] {
        set_thread_name("guest memory write watch");
        tid = current_thread_id();
        seen_inside = thread_name_of(tid);
        pthread_getname_np(pthread_self(), system_name, sizeof system_name);
    });
    // The join makes the thread's plain writes visible here and ends the thread, which the last
    // check relies on.
    t.join();
    EXPECT_EQ(seen_inside, "guest memory write watch");
    EXPECT_STREQ(system_name, "guest memory wr");  // 15 bytes
    EXPECT_EQ(thread_name_of(tid), "");            // gone with its thread
}

TEST(ThreadName, RenamingReplacesTheEntry) {
    set_thread_name("host main (window events)");
    set_thread_name("short");
    EXPECT_EQ(thread_name_of(current_thread_id()), "short");
    EXPECT_EQ(thread_name_of(0), "");
}

// Names that share their first 15 bytes get system names of their own.
TEST(ThreadName, AGivenSystemNameTellsThreadsApart) {
    char system_name[32] = {};
    std::string full;
    std::thread t([&] {
        // The full name's first 15 bytes end before the address, so cut names would all look
        // alike; the given one is 14 bytes and fits.
        set_thread_name("guest OSThread 10050000 entry 02E84500 prio 16", "guest 10050000");
        full = thread_name_of(current_thread_id());
        pthread_getname_np(pthread_self(), system_name, sizeof system_name);
    });
    t.join();
    EXPECT_EQ(full, "guest OSThread 10050000 entry 02E84500 prio 16");
    EXPECT_STREQ(system_name, "guest 10050000");
}
