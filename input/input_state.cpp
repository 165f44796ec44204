#include "input/input_state.h"

namespace tnrx::input {

const std::map<std::string, uint32_t>& game_button_names() {
    static const std::map<std::string, uint32_t> names = {
        {"A", 0x8000},       {"B", 0x4000},       {"X", 0x2000},    {"Y", 0x1000},     {"L", 0x0020},
        {"R", 0x0010},       {"ZR", 0x0040},      {"PLUS", 0x0008}, {"MINUS", 0x0004}, {"HOME", 0x0002},
        {"UP", 0x0200},      {"ZL", 0x0080},      {"DOWN", 0x0100}, {"LEFT", 0x0800},  {"RIGHT", 0x0400},
        {"LSTICK", 0x40000}, {"RSTICK", 0x20000}, {"TV", 0x10000},
    };
    return names;
}

const std::map<std::string, StickDirection>& stick_direction_names() {
    static const std::map<std::string, StickDirection> names = {
        {"LSTICK_UP", {1, +1.0f}},    {"LSTICK_DOWN", {1, -1.0f}},  {"LSTICK_LEFT", {0, -1.0f}},
        {"LSTICK_RIGHT", {0, +1.0f}}, {"RSTICK_UP", {3, +1.0f}},    {"RSTICK_DOWN", {3, -1.0f}},
        {"RSTICK_LEFT", {2, -1.0f}},  {"RSTICK_RIGHT", {2, +1.0f}},
    };
    return names;
}

// Process-wide, never renewed: the layer's one state, reset in place only under the input
// mutex, which every input function holds for its whole run.
InputState& input_state() {
    static InputState state;
    return state;
}

// Process-wide: the one lock over the input state.
std::mutex& input_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace tnrx::input
