/*
 * Writes game state as text lines from three overrides. Each runs the game's own body first and
 * then reads guest memory, so the lines show the state after the call. The shared PlayLog, guarded
 * by play_mutex while lines are written, holds the stream, the block copies and the known list
 * elements; the list override also finds the 'E' object that the player override compares later.
 * Once the log is closed the overrides still run the game's bodies but write nothing.
 */
#include "game/play_log/play_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "game/guest_data.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "platform/env_vars.h"
#include "platform/stream_file.h"
#include "platform/text_format.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kWatchedTag = 0x10035CE4;  // first word of the 'E' object
// Bounds the walk, so that a list linked back into itself cannot hang the game thread.
constexpr uint32_t kMaxListWalk = 4096;

struct ElementEntry {
    uint32_t list;
    uint32_t value;
};

// elements maps an element's address to the list and value last logged for it; lists keeps the
// last walk of each list, from which removals are found.
struct PlayLog {
    std::unique_ptr<tnrx::platform::StreamFile> file;  // null when no log
    uint64_t start_ns = 0;
    uint32_t lines = 0;
    std::function<void(uint32_t)> watch;
    WatchedBlock blocks[5];  // 'P', 'B', 'M', 'E', 'G'
    uint32_t e_address = 0;
    std::unordered_map<uint32_t, ElementEntry> elements;
    std::map<uint32_t, std::vector<uint32_t>> lists;
};

PlayLog play;
// Held while a line is written and while the log is closed at the end of the process,
// which may happen on another thread. Timed: the end never waits for a stuck writer.
std::timed_mutex play_mutex;

uint64_t monotonic_ns() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

double elapsed_ms() { return static_cast<double>(monotonic_ns() - play.start_ns) / 1e6; }

// Every page of [base, base + size) lies in 4 GB and is committed.
bool committed(uint32_t base, uint32_t size) {
    const GuestMemory* memory = guest_memory();
    // The sum is made in 64 bits: base FFFFF000 with size 2000 (both hex) would wrap to a small
    // number in 32 bits and pass.
    if (memory == nullptr || uint64_t{base} + size > GuestMemory::kSize) return false;
    // Starts at the page that holds base. The 64-bit counter can step past the last page of guest
    // memory, so the loop ends there too.
    for (uint64_t page = base & ~uint64_t{GuestMemory::kPageSize - 1}; page < uint64_t{base} + size;
         page += GuestMemory::kPageSize) {
        if (!memory->is_guest_committed(static_cast<uint32_t>(page))) return false;
    }
    return true;
}

void play_log_player_override(GuestContext* ctx, uint8_t* mem) {
    // Taken before the body runs, as the guest function may change r3.
    const uint32_t r3 = ctx->r[3];
    guest_0227e138_body(ctx, mem);
    const uint32_t c = word(mem, r3 + 0x8E0);
    const uint32_t p = word(mem, c + 0x690);
    if (p == 0) return;
    const uint32_t q = word(mem, p + 0xE30);
    if (q == 0) return;
    // Locked only after the body has run, so the game's function is never run under the mutex.
    std::lock_guard lock(play_mutex);
    if (!play.file) return;
    tnrx::platform::StreamFile& f = *play.file;
    ++play.lines;
    const uint32_t g = word(mem, 0x103CEA44);
    const float gv = g != 0 ? single(mem, g + 0x7C) : 0.0f;
    f.print("p,%.1f,%u,%.4f,%.4f,%.3f,%.3f,%.3f,%04X,%08X,", elapsed_ms(), play.lines,
            static_cast<double>(gv), static_cast<double>(single(mem, p + 0x1C)),
            static_cast<double>(single(mem, q + 0xE0)), static_cast<double>(single(mem, q + 0xE4)),
            static_cast<double>(single(mem, q + 0xE8)), half(mem, q + 0x122), word(mem, q + 0x1C8));
    for (uint32_t i = 0; i < 64; ++i) f.print("%02X", byte(mem, q + i));
    f.write(",");
    for (uint32_t i = 0; i < 32; ++i) f.print("%02X", byte(mem, q + 0x700 + i));

    // Starts the line to which the block comparisons append: a new word 3F800000 at offset 1C of
    // block P adds ";P1C=3F800000".
    f.print("\nd,%.1f", elapsed_ms());
    log_block_diff(mem, 'P', p, 0x2900, play.blocks[0]);
    log_block_diff(mem, 'B', q, 0x1600, play.blocks[1]);
    const uint32_t g2 = word(mem, 0x10313260);
    if (g2 != 0) {
        // Takes the first non-zero of eight pointers. When another one becomes first, the base
        // differs and the block is copied afresh without output.
        for (uint32_t offset = 0x34; offset <= 0x50; offset += 4) {
            if (const uint32_t m = word(mem, g2 + offset); m != 0) {
                log_block_diff(mem, 'M', m, 0x2400, play.blocks[2]);
                break;
            }
        }
    }
    const uint32_t e = play.e_address;
    // The address was noted during an earlier list walk and the object may be gone since, so its
    // page and its first word are checked before it is compared.
    if (e != 0 && committed(e, 4) && word(mem, e) == kWatchedTag &&
        log_block_diff(mem, 'E', e, 0xE40, play.blocks[3])) {
        // The size 0xE40 checked for 'E' covers this word, which is why 'G' is read only after
        // that comparison succeeded.
        if (const uint32_t gb = word(mem, e + 0xE38); gb != 0)
            log_block_diff(mem, 'G', gb, 0x230, play.blocks[4]);
    }
    const uint32_t s = word(mem, 0x10312BB0);
    if (s != 0) {
        f.print("\ns,%.1f", elapsed_ms());
        for (uint32_t offset : {0x124u, 0x12Cu, 0x128u, 0x130u, 0x148u, 0x14Cu})
            f.print(",%d", static_cast<int32_t>(word(mem, s + offset)));
        f.print(",%04X,%04X", half(mem, s + 0x144), half(mem, s + 0x146));
    }
    f.write("\n");
    // Called with play_mutex held, so the callback must not call install_play_log or
    // close_play_log, which lock it as well.
    if (play.watch) play.watch(q + 0xE0);
    if (play.lines % 120 == 0) f.flush();
}

void play_log_action_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t s = ctx->r[3];
    guest_025f2810_body(ctx, mem);
    const uint32_t a = word(mem, s + 0x2E8);
    const int32_t b = a != 0 ? static_cast<int32_t>(word(mem, a + 0xC)) : -1;
    std::lock_guard lock(play_mutex);
    if (play.file) play.file->print("a,%.1f,%08X,%d\n", elapsed_ms(), s, b);
}

void play_log_list_override(GuestContext* ctx, uint8_t* mem) {
    const uint32_t s = ctx->r[3];
    const uint32_t list = ctx->r[4];
    guest_02c0e43c_body(ctx, mem);
    // Taken before the lock, so that waiting for it does not shift the logged time.
    const double time = elapsed_ms();
    std::lock_guard lock(play_mutex);
    if (!play.file) return;
    tnrx::platform::StreamFile& f = *play.file;
    std::vector<uint32_t> walk;
    // List heads are 24 bytes apart from s + 0x40, so list 2 starts at s + 0x70; the next pointer
    // is at 0x14 in each element.
    for (uint32_t e = word(mem, s + 0x40 + 24 * list); e != 0 && walk.size() < kMaxListWalk;
         e = word(mem, e + 0x14))
        walk.push_back(e);
    for (uint32_t e : walk) {
        const uint32_t h = word(mem, e + 0xC);
        const uint32_t tag = word(mem, e);
        if (tag == kWatchedTag) play.e_address = e;
        auto it = play.elements.find(e);
        // An element known from another list is logged as added here; its removal there is logged
        // when that list is walked next.
        if (it == play.elements.end() || it->second.list != list) {
            f.print("u,%.1f,+,%u,%08X,%08X,%08X\n", time, list, e, tag, h);
            play.elements[e] = {list, h};
        } else if (h != it->second.value) {
            f.print("c,%.1f,%u,%08X,%08X,%08X,%08X\n", time, list, e, tag, it->second.value, h);
            it->second.value = h;
        }
    }
    const std::set<uint32_t> present(walk.begin(), walk.end());
    // On the first walk of a list this is an empty vector, so no removals are logged.
    for (uint32_t e : play.lists[list]) {
        if (present.count(e)) continue;
        f.print("u,%.1f,-,%u,%08X,%08X,%08X\n", time, list, e, word(mem, e), 0u);
        auto it = play.elements.find(e);
        // The entry is erased only while it still belongs to this list; an element that has moved
        // keeps the entry its new list made.
        if (it != play.elements.end() && it->second.list == list) play.elements.erase(it);
    }
    // Comes last, as the loop above needs the previous walk and the move empties this one.
    play.lists[list] = std::move(walk);
}

}  // namespace

bool log_block_diff(const uint8_t* mem, char tag, uint32_t base, uint32_t size, WatchedBlock& slot) {
    if (!committed(base, size)) return false;
    // A first or moved block, or one of another size, has nothing to compare with, so it is copied
    // silently and counts as success.
    if (base != slot.base || slot.copy.size() != size) {
        slot.copy.assign(mem + base, mem + base + size);
        slot.base = base;
        return true;
    }
    for (uint32_t offset = 0; offset + 4 <= size; offset += 4) {
        const uint32_t now = word(mem, base + offset);
        const uint32_t before = word(slot.copy.data(), offset);
        if (now == before) continue;
        if (play.file) play.file->print(";%c%X=%08X", tag, offset, now);
        // The raw bytes are copied, not the converted word, so word() reads the copy and guest
        // memory alike.
        std::memcpy(slot.copy.data() + offset, mem + base + offset, 4);
    }
    return true;
}

bool install_play_log(std::function<void(uint32_t)> watch) {
    const char* path = tnrx::env::value(tnrx::env::Var::play_log);
    if (path == nullptr || *path == '\0') return false;
    auto file = std::make_unique<tnrx::platform::StreamFile>();
    // The first failure of the log's life (its open, a write, its close) is told once.
    file->on_failure = [](const tnrx::platform::WriteError& failure) {
        std::fprintf(stderr, "play log: %s\n",
                     tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
    };
    // A true result is a failure. Returning here, before the close below, leaves a log that is
    // already running untouched.
    if (file->open(path)) return false;
    // Must come before the lock, because close_play_log takes the same mutex.
    close_play_log();  // installers run once; tests install again
    std::lock_guard lock(play_mutex);
    play.file = std::move(file);
    play.start_ns = monotonic_ns();
    play.lines = 0;
    play.watch = std::move(watch);
    // Old copies would otherwise be compared with the new run and give false changes.
    for (WatchedBlock& block : play.blocks) block = WatchedBlock{};
    play.e_address = 0;
    play.elements.clear();
    play.lists.clear();
    std::printf("play log: %s\n", tnrx::platform::escaped_for_report(path).c_str());
    // The hooks are set after the state is ready, and close_play_log does not remove them.
    set_hook(0x0227E138, play_log_player_override);
    set_hook(0x025F2810, play_log_action_override);
    set_hook(0x02C0E43C, play_log_list_override);
    return true;
}

void close_play_log() {
    // After half a second without the lock the log is left as it is, so ending the process is not
    // blocked.
    std::unique_lock lock(play_mutex, std::chrono::milliseconds(500));
    if (!lock.owns_lock() || !play.file) return;
    play.file->close();  // a failure was told by the stream
    play.file.reset();
}

}  // namespace tnrx::game
