/*
 * Defines the single item-set state instance, reports results to stdout and the notify sink, and
 * plays menu sounds through a guest call.
 */
#include "game/items/item_set_state.h"

#include <cstdio>

#include "game/override_calls.h"
#include "runtime/guest_tables.h"
#include "platform/text_format.h"

namespace tnrx::game {

constinit ModuleState<ItemSetState> item_set_module;

void report_item_sets(const std::string& text) {
    std::printf("item sets: %s\n", tnrx::platform::escaped_for_report(text).c_str());
    ItemSetState& s = item_set_state();
    // The sink gets the text unescaped; only the printed line is escaped.
    if (s.notify) s.notify(text);
}

void play_menu_sound(GuestContext* ctx, uint8_t* mem, uint32_t sound) {
    call_saved(ctx, mem, guest_020bfc74, {scratch_area(ctx), sound}, true);
}

}  // namespace tnrx::game
