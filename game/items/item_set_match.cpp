/*
 * Works out on copies what loading a set does to the pouch and the Item Box, so the same code
 * serves the chooser's preview and the real load. The pouch first goes back into the box and the
 * set is then drawn from there, so items already carried count towards it. Guest memory is not
 * touched here.
 */
#include <algorithm>

#include "game/items/item_set_menu.h"

namespace tnrx::game {
namespace {

// What finds no room stays in its pouch slot, so a full box loses nothing. With one stack of 95 in
// the box and 10 carried, 4 top up that stack and 6 go into a free slot.
void empty_pouch_into_box(std::vector<ItemSlot>& pouch, std::vector<ItemSlot>& box) {
    for (ItemSlot& slot : pouch) {
        if (slot.item == 0) continue;
        int left = slot.count;
        for (ItemSlot& b : box) {
            if (left <= 0) break;
            if (b.item == slot.item && b.count <= 98) {
                const int moved = std::min(99 - b.count, left);
                b.count = static_cast<uint16_t>(b.count + moved);
                left -= moved;
            }
        }
        if (left > 0) {
            for (ItemSlot& b : box) {
                if (b.item != 0) continue;
                b = {slot.item, static_cast<uint16_t>(left)};
                left = 0;
                break;
            }
        }
        if (left == 0) slot = {};
        else slot.count = static_cast<uint16_t>(left);
    }
}

}  // namespace

MatchResult match_item_set(std::vector<ItemSlot> pouch, std::vector<ItemSlot> box,
                           const std::vector<ItemSlot>& set) {
    empty_pouch_into_box(pouch, box);
    int missing = 0;
    for (size_t i = 0; i < set.size() && i < pouch.size(); ++i) {
        const uint16_t item = set[i].item;
        if (item == 0) continue;
        ItemSlot* target = &pouch[i];
        // A slot the box had no room for still holds its old item; the set's item then takes the
        // first free slot, or counts as missing when there is none.
        if (target->item != 0 && target->item != item) {
            target = nullptr;
            for (ItemSlot& p : pouch)
                if (p.item == 0) {
                    target = &p;
                    break;
                }
        }
        int wanted = set[i].count;
        if (target != nullptr) {
            if (target->item == item) wanted -= target->count;
            for (ItemSlot& b : box) {
                if (wanted <= 0) break;
                if (b.item != item) continue;
                const int taken = std::min<int>(wanted, b.count);
                b.count = static_cast<uint16_t>(b.count - taken);
                if (b.count == 0) b.item = 0;
                target->item = item;
                target->count = static_cast<uint16_t>(target->count + taken);
                wanted -= taken;
            }
            // A leftover stack larger than the set asks for makes this negative, which would hide
            // other shortages in the sum.
            wanted = std::max(wanted, 0);
        }
        missing += wanted;
    }
    return {std::move(pouch), std::move(box), missing};
}

}  // namespace tnrx::game
