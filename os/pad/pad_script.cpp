/*
 * Turns the text of an input script into a list of timed entries and lays the active ones over a
 * pad's input. Parsing works from the outside in: pieces at ';', then time and names at ':', then
 * single names at '|', each looked up in the button table and then the stick table. A last table
 * translates the resulting button word for the Pro Controller. No state is kept between calls, so
 * the functions can run on several threads at once on separate inputs.
 */
#include "os/pad/pad_script.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/env_numbers.h"

namespace tnrx::os {
namespace {

struct NamedBit {
    const char* name;
    uint32_t bit;
};
// Names are stored in capitals because parse_piece raises its text to capitals before the lookup.
constexpr NamedBit kButtons[] = {
    {"A", 0x8000}, {"B", 0x4000},   {"X", 0x2000},   {"Y", 0x1000},    {"L", 0x20},
    {"R", 0x10},   {"ZL", 0x80},    {"ZR", 0x40},    {"PLUS", 0x8},    {"MINUS", 0x4},
    {"UP", 0x200}, {"DOWN", 0x100}, {"LEFT", 0x800}, {"RIGHT", 0x400}, {"HOME", 0x2},
};

struct StickName {
    const char* name;
    bool right;  // the right stick, else the left
    bool y;      // the y axis, else x
    float value;
};
constexpr StickName kSticks[] = {
    {"LSTICK_UP", false, true, 1.0f},     {"LSTICK_DOWN", false, true, -1.0f},
    {"LSTICK_LEFT", false, false, -1.0f}, {"LSTICK_RIGHT", false, false, 1.0f},
    {"RSTICK_UP", true, true, 1.0f},      {"RSTICK_DOWN", true, true, -1.0f},
    {"RSTICK_LEFT", true, false, -1.0f},  {"RSTICK_RIGHT", true, false, 1.0f},
};

struct ProBit {
    uint32_t game, pro;
};
// Each pair is a GamePad bit and its Pro Controller bit, so 0x8000 (A) becomes 0x0010. The last
// two GamePad bits have no name in kButtons: a script cannot press them, but a snapshot may carry
// them.
constexpr ProBit kProBits[] = {
    {0x0200, 0x0001},   {0x0800, 0x0002},   {0x0040, 0x0004}, {0x2000, 0x0008}, {0x8000, 0x0010},
    {0x1000, 0x0020},   {0x4000, 0x0040},   {0x0080, 0x0080}, {0x0010, 0x0200}, {0x0008, 0x0400},
    {0x0002, 0x0800},   {0x0004, 0x1000},   {0x0020, 0x2000}, {0x0100, 0x4000}, {0x0400, 0x8000},
    {0x20000, 0x10000}, {0x40000, 0x20000},
};

void apply_name(std::string_view name, ScriptEntry& entry) {
    for (const NamedBit& b : kButtons) {
        if (name == b.name) {
            entry.bits |= b.bit;
            return;
        }
    }
    for (const StickName& st : kSticks) {
        if (name != st.name) continue;
        // Axes are set one by one, so "LSTICK_UP|LSTICK_LEFT" gives a diagonal, while of two names
        // on one axis the later wins.
        float& axis =
            st.right ? (st.y ? entry.right_y : entry.right_x) : (st.y ? entry.left_y : entry.left_x);
        axis = st.value;
        return;
    }
}

ScriptEntry parse_piece(std::string_view piece) {
    ScriptEntry entry;
    const size_t colon = piece.find(':');
    const std::string head(piece.substr(0, colon));
    entry.start = tnrx::env::read_u32(head.c_str(), 10);
    const size_t plus = head.find('+');
    // Without a '+' the default of 6 frames stands: "120:A" is active on frames 120 to 125.
    if (plus != std::string::npos) entry.duration = tnrx::env::read_u32(head.c_str() + plus + 1, 10);
    // The caller passes just pieces that contain ':', so colon is a real position here.
    std::string names(piece.substr(colon + 1));
    for (char& c : names) c = char(std::toupper(static_cast<unsigned char>(c)));
    // rest looks into names, which therefore must not change or go away during the loop.
    std::string_view rest = names;
    while (true) {
        const size_t bar = rest.find('|');
        apply_name(rest.substr(0, bar), entry);
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return entry;
}

}  // namespace

std::vector<ScriptEntry> parse_input_script(std::string_view text) {
    std::vector<ScriptEntry> script;
    while (true) {
        const size_t semi = text.find(';');
        const std::string_view piece = text.substr(0, semi);
        if (!piece.empty() && piece.find(':') != std::string_view::npos) script.push_back(parse_piece(piece));
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    return script;
}

void apply_input_script(const std::vector<ScriptEntry>& script, uint64_t frame, PadInput& input) {
    for (const ScriptEntry& e : script) {
        if (!e.active(frame)) continue;
        input.buttons |= e.bits;
        // The pair is replaced as a whole: an entry with x = 1 and y = 0 also sets y to 0,
        // whatever the real stick said. An entry that does not touch a stick leaves it as it was.
        if (e.left_x != 0 || e.left_y != 0) {
            input.left_x = e.left_x;
            input.left_y = e.left_y;
        }
        if (e.right_x != 0 || e.right_y != 0) {
            input.right_x = e.right_x;
            input.right_y = e.right_y;
        }
    }
}

uint32_t pro_controller_bits(uint32_t game_bits) {
    uint32_t pro = 0;
    for (const ProBit& b : kProBits) {
        if (game_bits & b.game) pro |= b.pro;
    }
    return pro;
}

}  // namespace tnrx::os
