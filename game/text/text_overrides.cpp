/*
 * Replaces texts that the game's lookup function returns, and can print the lookups it sees.
 * Registered texts wait in a map; the hook runs the original body first, then points its result at
 * a guest memory block holding the replacement. Registering a text or starting the trace installs
 * the hook, once, and both share one state whose mutex guards everything but the hooked flag.
 */
#include "game/text/text_overrides.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "game/guest_data.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/module_state.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kTextLookup = 0x02141DE0;
// Leaves room to register a longer text later, up to 159 bytes and the terminator, without a new
// block.
constexpr uint32_t kMinimumBlock = 160;

using TextKey = std::tuple<uint32_t, uint32_t, uint32_t>;  // group, index, caller

struct TextEntry {
    std::string text;
    // Guest address; 0 until the first lookup that needs it.
    uint32_t block = 0;
    uint32_t capacity = 0;
};

struct TextState {
    std::mutex mutex;
    std::map<TextKey, TextEntry> entries;
    uint32_t first = 1, last = 0;  // empty range: nothing traced
    int32_t group = -1;
    std::set<TextKey> printed;
    std::atomic<bool> hooked{false};
};

constinit ModuleState<TextState> text_state;

TextState& texts() { return text_state.get(); }

// Gives the entry a block that holds its text and terminator; false when none can be had.
bool ensure_block(TextEntry& entry) {
    const uint64_t needed = uint64_t{entry.text.size()} + 1;
    if (entry.block != 0 && entry.capacity >= needed) return true;
    if (needed > 0xFFFFFFFFull) return false;
    const uint32_t capacity = std::max<uint32_t>(static_cast<uint32_t>(needed), kMinimumBlock);
    // A throw leaves block and capacity as they were, so the next lookup tries again.
    try {
        entry.block = alloc_hle_object(capacity, 4);
    } catch (const std::runtime_error&) {
        return false;  // the game's text stays
    }
    entry.capacity = capacity;
    return true;
}

void print_traced(const uint8_t* mem, const TextKey& key, uint32_t text_address) {
    std::string shown;
    if (text_address != 0) {
        for (uint32_t i = 0; i < 60; ++i) {
            const uint8_t c = mem[static_cast<uint32_t>(text_address + i)];
            if (c == 0) break;
            shown.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '.');
        }
    }
    std::printf("text: group 0x%02X index %u from 0x%08X: \"%s\"\n", std::get<0>(key), std::get<1>(key),
                std::get<2>(key), shown.c_str());
}

void text_lookup_override(GuestContext* ctx, uint8_t* mem) {
    // Read before the body runs, which may overwrite these registers.
    const uint32_t group = ctx->r[4], index = ctx->r[5], caller = ctx->lr;
    guest_02141de0_body(ctx, mem);
    TextState& s = texts();
    std::unique_lock lock(s.mutex);
    auto it = s.entries.find({group, index, caller});
    // An entry for this exact caller wins; caller 0 stands for any.
    if (it == s.entries.end()) it = s.entries.find({group, index, 0});
    if (it != s.entries.end() && ensure_block(it->second)) {
        TextEntry& entry = it->second;
        // Copied at each lookup, so a text registered again shows from the next lookup on, even in
        // the same block.
        std::memcpy(mem + entry.block, entry.text.data(), entry.text.size());
        mem[entry.block + entry.text.size()] = 0;
        ctx->r[3] = entry.block;
    }
    bool fresh = false;
    const TextKey key{group, index, caller};
    if (s.first <= index && index <= s.last && (s.group < 0 || static_cast<uint32_t>(s.group) == group))
        fresh = s.printed.insert(key).second;
    // Printing needs no shared state, so other lookups need not wait for it. It shows the
    // replacement if there was one.
    lock.unlock();
    if (fresh) print_traced(mem, key, ctx->r[3]);
}

void hook_lookup_once() {
    TextState& s = texts();
    // exchange returns the old value, so only one of several racing threads sets the hook.
    if (!s.hooked.exchange(true)) set_hook(kTextLookup, text_lookup_override);
}

}  // namespace

void register_text_override(uint32_t group, uint32_t index, std::string_view text, uint32_t caller) {
    TextState& s = texts();
    {
        std::lock_guard lock(s.mutex);
        // Only the text changes; a block the entry already has is kept for reuse.
        s.entries[{group, index, caller}].text.assign(text);
    }
    hook_lookup_once();
}

void renew_text_overrides() { text_state.renew(); }

void install_text_trace() {
    const char* value = tnrx::env::value(tnrx::env::Var::trace_text);
    if (value == nullptr) return;
    // "<first>-<last>" with an optional ":<group>", as "%u-%u:%u" reads it.
    const char* end = nullptr;
    // "100-200:5" traces indices 100 to 200 of group 5. Without digits after the colon all groups
    // are traced; without a second number nothing is.
    const uint32_t first = tnrx::env::read_u32(value, 10, &end);
    if (end == value || *end != '-') return;
    const char* p = end + 1;
    const uint32_t last = tnrx::env::read_u32(p, 10, &end);
    if (end == p) return;
    int read = 2;
    uint32_t group = 0;
    if (*end == ':') {
        p = end + 1;
        group = tnrx::env::read_u32(p, 10, &end);
        if (end != p) read = 3;
    }
    TextState& s = texts();
    {
        std::lock_guard lock(s.mutex);
        s.first = first;
        s.last = last;
        s.group = read == 3 ? static_cast<int32_t>(group) : -1;
    }
    hook_lookup_once();
    std::printf("text trace: indices %u-%u%s\n", first, last, read == 3 ? " (one group)" : "");
}

}  // namespace tnrx::game
