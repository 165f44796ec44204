#include "runtime/hle/hle_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tnrx {

namespace {

// Shared by the registry and the thunk map; nothing else is locked under it.
std::mutex& hle_registry_mutex() {
    static std::mutex m;
    return m;
}

std::unordered_map<std::string, GuestFn>& hle_registry() {
    static std::unordered_map<std::string, GuestFn> map;
    return map;
}

std::map<uint32_t, GuestFn>& guest_thunks() {
    static std::map<uint32_t, GuestFn> map;
    return map;
}

// Taken before hle_registry_mutex (make_guest_thunk), never while holding it.
std::mutex next_thunk_mutex;
uint32_t next_thunk_address = 0xC1000000;

struct HookSlots {
    std::mutex mutex;
    // Slots live in their own allocations: their addresses are handed out for good.
    std::map<uint32_t, std::unique_ptr<std::atomic<GuestFn>>> slots;
};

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
    std::lock_guard<std::mutex> lock(next_thunk_mutex);
    const uint32_t address = next_thunk_address;
    next_thunk_address += 4;
    register_thunk(address, fn);
    return address;
}

void register_thunk(uint32_t address, GuestFn fn) {
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    guest_thunks()[address] = fn;
}

GuestFn find_thunk(uint32_t address) {
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    auto& map = guest_thunks();
    auto it = map.find(address);
    return it == map.end() ? nullptr : it->second;
}

void renew_guest_thunks() {
    std::lock_guard<std::mutex> counter(next_thunk_mutex);
    std::lock_guard<std::mutex> lock(hle_registry_mutex());
    guest_thunks().clear();
    next_thunk_address = 0xC1000000;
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
