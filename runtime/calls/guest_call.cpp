#include "runtime/calls/guest_call.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/hle/fatal.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"

namespace {

// The flat table over the recompiled range: slot i answers guest address low + 4 i.
// Bounds are 64-bit so that a last entry at 0xFFFFFFFC gives high = 2^32, not 0.
struct GuestCallTable {
    uint64_t low = 0;
    uint64_t high = 0;
    GuestFn* slots = nullptr;
};

GuestCallTable guest_call_table;

void build_guest_call_table() {
    GuestCallTable table;
    const uint64_t count = guest_function_table_count;
    if (count != 0) {
        table.low = guest_function_table[0].address & ~3u;
        table.high = uint64_t{guest_function_table[count - 1].address} + 4;
        if (table.high < table.low) table.high = table.low;  // unsorted table: empty range
        const uint64_t slot_count = (table.high - table.low) / 4;
        if (slot_count != 0) {
            table.slots = static_cast<GuestFn*>(std::calloc(slot_count, sizeof(GuestFn)));
            if (!table.slots) throw std::bad_alloc();
        }
        for (uint64_t i = 0; i < count; ++i) {
            const GuestFunctionRecord& record = guest_function_table[i];
            if (record.address % 4 != 0) continue;
            const uint64_t slot = (record.address - table.low) / 4;
            if (record.address < table.low || slot >= slot_count) continue;
            table.slots[slot] = record.function;
        }
    }
    guest_call_table = table;
}

// Built by the first call_guest through the thread-safe initialisation of a static;
// its destruction at process exit releases the slots.
struct GuestCallTableOwner {
    GuestCallTableOwner() { build_guest_call_table(); }
    ~GuestCallTableOwner() { free_guest_call_table(); }
    GuestCallTableOwner(const GuestCallTableOwner&) = delete;
    GuestCallTableOwner& operator=(const GuestCallTableOwner&) = delete;
};

// Set once the static below is built; lets call_guest skip the guard's slow path (and
// its frame) on every later call.
std::atomic<bool> guest_call_table_ready{false};
// high - low of the built table, published (release) after it: the fast path's only
// guard. 0 until the table is built and after it is freed.
std::atomic<uint64_t> guest_call_span{0};
// The table's low, for the fast path: read before the span is known to be set, so it is
// an atomic of its own (published before the span) and never the table being built.
std::atomic<uint64_t> guest_call_low{0};

[[gnu::noinline, gnu::cold]] void ensure_guest_call_table() {
    static const GuestCallTableOwner built;
    (void)built;
    guest_call_table_ready.store(true, std::memory_order_release);
    guest_call_low.store(guest_call_table.low, std::memory_order_relaxed);
    guest_call_span.store(guest_call_table.high - guest_call_table.low, std::memory_order_release);
}

GuestFn find_import_stub(uint32_t address) {
    const GuestImportRecord* begin = guest_import_table;
    const GuestImportRecord* end = guest_import_table + guest_import_table_count;
    const GuestImportRecord* it = std::lower_bound(
        begin, end, address, [](const GuestImportRecord& record, uint32_t a) { return record.address < a; });
    if (it != end && it->address == address) return it->stub;
    return nullptr;
}

// Kept out of line so that the common case, a recompiled entry, needs no frame.
[[gnu::noinline]] GuestFn resolve_outside_table(uint32_t address) {
    if (GuestFn stub = find_import_stub(address)) return stub;
    if (GuestFn thunk = tnrx::find_thunk(address)) return thunk;
    fatal_not_recompiled(address);
}

}  // namespace

void free_guest_call_table() {
    guest_call_span.store(0, std::memory_order_release);
    std::free(guest_call_table.slots);
    guest_call_table = GuestCallTable{};
}

namespace {

// Everything but a ready table's hit: building the table on the first call, imports,
// thunks and the fatal end. Out of line and reached by a tail jump, so that call_guest
// keeps no frame and saves no register for it.
[[gnu::noinline, gnu::cold]] void call_guest_slow(GuestContext* ctx, uint8_t* mem, uint32_t address) {
    if (!guest_call_table_ready.load(std::memory_order_acquire)) ensure_guest_call_table();
    GuestFn target = nullptr;
    if (address % 4 == 0 && address >= guest_call_table.low && address < guest_call_table.high)
        target = guest_call_table.slots[(address - guest_call_table.low) / 4];
    if (!target) target = resolve_outside_table(address);
    last_guest_call = address;
    target(ctx, mem);
}

}  // namespace

void call_guest(GuestContext* ctx, uint8_t* mem, uint32_t address) {
    // Both transfers below must stay tail calls: at -O2 they are jumps, so chains of
    // indirect tail transfers through call_guest run in constant host stack.
    // The span first (acquire), then the fields it publishes. One unsigned compare covers
    // both ends of the table (and a table not built yet, whatever low then reads).
    const uint64_t span = guest_call_span.load(std::memory_order_acquire);
    const uint64_t offset = uint64_t{address} - guest_call_low.load(std::memory_order_relaxed);
    if (offset < span && address % 4 == 0) {
        if (GuestFn target = guest_call_table.slots[offset / 4]) {
            last_guest_call = address;
            return target(ctx, mem);
        }
    }
    return call_guest_slow(ctx, mem, address);
}
