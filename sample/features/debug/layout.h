// The sample's debugging-aids feature (slot kSlotDebug): a worker thread that stays busy in
// one guest function for a while, reading and writing one word of .bss on each round,
// while the main thread waits for it in OSJoinThread. It gives the profiler a busy
// function and a waiting thread, the read and write watch a word that is read and written
// at a fixed address, and the exit limits a run that is still going.
#pragma once

#include "sample/sample_layout.h"

namespace tnrx::sample::debug {

constexpr uint32_t kEntry = feature_text(kSlotDebug);           // starts the worker, joins it
constexpr uint32_t kWorker = feature_text(kSlotDebug) + 0x100;  // the busy loop

constexpr uint32_t kWorkerFormat = feature_rodata(kSlotDebug);
constexpr const char* kWorkerFormatText = "sample: debug worker counted %d\n";
constexpr uint32_t kWorkerEntryWord = feature_data(kSlotDebug);  // the worker's address

constexpr uint32_t kWorkerBlock = feature_bss(kSlotDebug);  // 0x6A0 bytes
constexpr uint32_t kWorkerResult = feature_bss(kSlotDebug) + 0x800;
constexpr uint32_t kCounter = feature_bss(kSlotDebug) + 0x900;  // read and written each round
constexpr uint32_t kWorkerStackTop = feature_bss(kSlotDebug) + 0x10000;
constexpr uint32_t kWorkerStackSize = 0xF000;

// Rounds of the outer loop (the counter's final value) and of the inner one.
constexpr int32_t kRounds = 30000;
constexpr int32_t kInner = 0x7000;

}  // namespace tnrx::sample::debug

#define TNRX_SAMPLE_FUNCTIONS_debug(X) X(02e87000) X(02e87100)
