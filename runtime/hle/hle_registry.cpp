#include "runtime/hle/hle_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tnrx {

constinit ModuleState<GuestThunks> guest_thunk_table;

namespace {

// Shared by the registry and the thunk map; nothing else is locked under it.
std::mutex& hle_registry_mutex() {
    static std::mutex m;
    return m;
}

// Process-wide, never renewed: every import stub keeps the handler it found at its first call.
std::unordered_map<std::string, GuestFn>& hle_registry() {
    static std::unordered_map<std::string, GuestFn> map;
    return map;
}

struct HookSlots {
    std::mutex mutex;
    // Slots live in their own allocations: their addresses are handed out for good.
    std::map<uint32_t, std::unique_ptr<std::atomic<GuestFn>>> slots;
};

// Process-wide, never renewed: every hook trampoline keeps its slot's address for good.
HookSlots& hook_slots() {
    static HookSlots s;
    return s;
}

}  // namespace

void register_hle(const char* name, GuestFn fn) {
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    hle_registry()[std::string(name)] = fn;
}

GuestFn find_hle(const char* name) {
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    auto& map = hle_registry();
    auto it = map.find(std::string(name));
    return it == map.end() ? nullptr : it->second;
}

uint32_t make_guest_thunk(GuestFn fn) {
    GuestThunks& t = guest_thunk_table.get();
    std::lock_guard<std::mutex> counter(t.counter_mutex);
    const uint32_t address = t.next_address;
    t.next_address += 4;
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    t.functions[address] = fn;
    return address;
}

void register_thunk(uint32_t address, GuestFn fn) {
    GuestThunks& t = guest_thunk_table.get();
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    t.functions[address] = fn;
}

GuestFn find_thunk(uint32_t address) {
    GuestThunks& t = guest_thunk_table.get();
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    auto it = t.functions.find(address);
    return it == t.functions.end() ? nullptr : it->second;
}

std::atomic<GuestFn>* hook_slot(uint32_t guest_address) {
    HookSlots& h = hook_slots();
    std::lock_guard<std::mutex> lock(h.mutex);
    auto& slot = h.slots[guest_address];
    if (!slot) slot = std::make_unique<std::atomic<GuestFn>>(nullptr);
    return slot.get();
}

std::atomic<GuestFn>* set_hook(uint32_t guest_address, GuestFn fn) {
    std::atomic<GuestFn>* slot = hook_slot(guest_address);
    slot->store(fn, std::memory_order_release);
    return slot;
}

}  // namespace tnrx
