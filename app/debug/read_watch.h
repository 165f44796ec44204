// The read and write watch (TNRX_WATCH_READ, TNRX_WATCH_WRITES, TNRX_PLAY_WATCH): the host
// page of one guest word is guarded; each touch of it faults, is recorded with the
// touching instruction, its caller and its caller's caller when it covers the word, then
// the thread is stepped over the instruction and the page is guarded again. The fault
// and step handlers take no lock and allocate nothing: hits go to fixed tables that the
// report reads. The rest runs on the host main thread, arm_read_watch also on the guest
// thread of the play-log patch.
#pragma once

#include <cstdint>
#include <functional>

namespace tnrx::app {

// Reads TNRX_WATCH_WRITES and TNRX_WATCH_READ ("ADDR" or "@PTR[+OFFSET]", hexadecimal);
// with the latter, configures the watch, installs the handlers in front of the fault
// handlers and prints "read watch: <text>". The watch is armed by rearm_read_watch.
void setup_read_watch(uint8_t* guest_memory_base);

// Watches guest address at once (moving an armed watch); prints
// "read watch: guest %08X (writes|reads and writes)". Nothing when already watched.
void arm_read_watch(uint8_t* guest_memory_base, uint32_t address, bool writes_only);

// A callback that arms a writes-only watch on the address it is given, when
// TNRX_PLAY_WATCH is exactly "1"; else an empty function.
std::function<void(uint32_t)> play_watch_callback(uint8_t* guest_memory_base);

// Once per pass of the host main loop: arms a configured watch that is not armed yet
// (following its pointer once it is non-zero) and guards the watched page again.
void rearm_read_watch();

// Lifts the guard of the watched page and forgets the watch, its configuration and its
// hits, as a new process has none; the handlers stay installed. For tests, never while
// guest threads run.
void renew_read_watch();

// The report: distinct readers and, for a writes-only watch, writes per second; nothing
// when no watch was configured.
void print_read_watch();

}  // namespace tnrx::app
