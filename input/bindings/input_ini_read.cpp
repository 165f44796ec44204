#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/devices/devices.h"
#include "input/devices/events.h"
#include "input/sdl_compat.h"
#include "platform/file_read.h"
#include "platform/text_format.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tnrx::input {
namespace {

// A deadzone of 1 or more would divide by zero in the radial rule.
constexpr float kMaxDeadzone = 0.95f;

constexpr std::pair<const char*, int32_t> kMouseKeyNames[] = {
    {"mouse_left", kMouseLeft}, {"mouse_right", kMouseRight}, {"mouse_middle", kMouseMiddle},
    {"mouse_x1", kMouseX1},     {"mouse_x2", kMouseX2},       {"wheel_up", kWheelUp},
    {"wheel_down", kWheelDown},
};

std::string trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The longest number prefix after leading white space; none when there is no number or
// it is not finite, with the reason in *why.
std::optional<float> parse_float(const std::string& value, std::string* why) {
    const char* begin = value.c_str();
    char* end = nullptr;
    const float v = std::strtof(begin, &end);
    if (end == begin || std::isnan(v)) *why = "the value is not a number";
    else if (std::isinf(v)) *why = "the value is not a finite number";
    else return v;
    return std::nullopt;
}

std::optional<int32_t> parse_int(const std::string& value) {
    const char* begin = value.c_str();
    char* end = nullptr;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin) return std::nullopt;
    return static_cast<int32_t>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// The input code of a [bindings] key, or -1.
int32_t key_code(const std::string& key) {
    const std::string low = lower(key);
    for (const auto& [name, code] : kMouseKeyNames) {
        if (low == name) return code;
    }
    static const std::string kPrefix = "scancode_";
    if (low.rfind(kPrefix, 0) == 0) {
        // Only SDL's scancode range, so that a large number cannot alias the mouse codes.
        const char* first = low.c_str() + kPrefix.size();
        const char* last = low.c_str() + low.size();
        int n = 0;
        const auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec != std::errc() || ptr != last || first == last) return -1;
        return n >= 0 && n < SDL_NUM_SCANCODES ? n : -1;
    }
    const SDL_Scancode sc = SDL_GetScancodeFromName(key.c_str());
    return sc == SDL_SCANCODE_UNKNOWN ? -1 : static_cast<int32_t>(sc);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Why parse_binding refuses a value: for buttons joined by '+', the first part that is no
// game button once trimmed, else the spaces around the '+' signs that the reader does not take.
std::string binding_refusal(const std::string& value) {
    if (value.find('+') == std::string::npos)
        return "no game button or stick direction is named " + quoted(value);
    std::string joined;
    size_t start = 0;
    while (true) {
        const size_t plus = value.find('+', start);
        const std::string part = trim(value.substr(start, plus == std::string::npos ? plus : plus - start));
        KeyBinding b;
        if (part.empty()) return "an empty name between '+' signs";
        if (!parse_binding(part, b) || b.axis >= 0 || b.bits == 0)
            return "no game button is named " + quoted(part) + " (only game buttons join with '+')";
        joined += (joined.empty() ? "" : "+") + part;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    if (joined != value) return "spaces around '+' are not allowed: write " + joined;
    return "no game button or stick direction is named " + quoted(value);
}

// Applies one key = value line; returns why the line is not taken, empty when it is.
std::string apply_line(InputState& s, const std::string& section, const std::string& key,
                       const std::string& value) {
    std::string why;
    if (section == "gamepad") {
        if (key == "layout") {
            s.nintendo_layout = value == "nintendo";
            return {};
        }
        if (key == "deadzone") {
            const auto v = parse_float(value, &why);
            if (v) s.deadzone = std::clamp(*v, 0.0f, kMaxDeadzone);
            return why;
        }
        return "[gamepad] has no key " + quoted(key);
    }
    if (section == "mouse") {
        if (key == "sensitivity") {
            const auto v = parse_float(value, &why);
            if (v) s.mouse_sensitivity = *v;
            return why;
        }
        if (key == "invert_y") {
            s.invert_y = value == "true" || value == "1";
            return {};
        }
        if (key == "wheel_frames") {
            const auto v = parse_int(value);
            if (!v) return "the value is not a whole number";
            s.wheel_frames = *v;
            return {};
        }
        return "[mouse] has no key " + quoted(key);
    }
    if (section == "bindings") {
        if (key == "clear") {
            s.key_bindings.clear();
            return {};
        }
        const int32_t code = key_code(key);
        if (code < 0) return "no key or mouse button is named " + quoted(key);
        // The program acts on such a key first: taken, the line would show on the Input tab
        // and be written back as a binding that does the program's work as well, or nothing.
        if (key_kept_by_program(code))
            return std::string("the program keeps ") + SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) +
                   " for itself: it cannot be bound";
        KeyBinding binding;
        if (!parse_binding(value, binding)) return binding_refusal(value);
        s.key_bindings[code] = binding;
        return {};
    }
    if (section == "controller") {
        if (key == "clear") {
            s.controller_bindings.clear();
            s.controller_bindings_seeded = true;
            return {};
        }
        if (!s.controller_bindings_seeded) seed_controller_bindings(s.nintendo_layout);
        int32_t code;
        if (key == "righttrigger") {
            code = kRightTrigger;
        } else if (key == "lefttrigger") {
            code = kLeftTrigger;
        } else {
            code = gamepad_button_from_string(key);
        }
        if (code < 0) return "no controller button is named " + quoted(key);
        KeyBinding binding;
        if (!parse_binding(value, binding)) return binding_refusal(value);
        if (binding.axis >= 0) return "a controller button cannot be bound to a stick direction";
        if (is_menu_toggle_button(code) || binding.bits == 0) {
            s.controller_bindings.erase(code);
        } else {
            s.controller_bindings[code] = binding.bits;
        }
        return {};
    }
    return "no section is named " + quoted(section);
}

// Far above any input.ini a person writes; a larger one is not read.
constexpr uint64_t kMaxInputIniBytes = 16u << 20;

void read_file(InputState& s, const std::filesystem::path& path) {
    const tnrx::platform::FileRead read = tnrx::platform::read_regular_file(path, kMaxInputIniBytes);
    if (!read) {
        // The defaults stand, as for a first start without the file; what is there instead
        // is told, never taken for the player's controls.
        if (!read.missing()) {
            std::fprintf(stderr, "%s\n",
                         tnrx::platform::cannot_read_line(path, read, "using the default controls").c_str());
        }
        return;
    }
    std::string section;
    bool in_a_section = false;
    tnrx::platform::for_each_line(read.bytes, [&](int number, std::string_view text) {
        const std::string raw(text);
        const size_t comment = raw.find_first_of(";#");
        const std::string line = trim(comment == std::string::npos ? raw : raw.substr(0, comment));
        if (line.empty()) return;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            section = trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            in_a_section = true;
            return;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        const std::string why =
            in_a_section ? apply_line(s, section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)))
                         : "before the first section";
        if (!why.empty()) {
            // The file's bytes are shown escaped: no control byte reaches the terminal and
            // a NUL does not cut the line.
            std::fprintf(stderr, "%s\n",
                         tnrx::platform::ignored_line_report(path.string(), number, line, why).c_str());
        }
    });
    std::printf("input: loaded %s\n", tnrx::platform::escaped_for_report(path.string()).c_str());
    std::fflush(stdout);
}

void open_connected_gamepads() {
    set_input_hints();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "input: SDL gamepad init failed: %s\n", SDL_GetError());
    }
    std::vector<uint32_t> ids;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_IsGameController(i) == SDL_TRUE) {
            ids.push_back(static_cast<uint32_t>(SDL_JoystickGetDeviceInstanceID(i)));
        }
    }
    for (uint32_t id : ids) open_gamepad(id);
    if (ids.empty()) {
        std::printf("input: no controller connected (keyboard + mouse)\n");
        std::fflush(stdout);
    }
}

}  // namespace

void load_input_config(const std::filesystem::path& data_folder, bool with_gamepads) {
    InputLock lock(input_mutex());
    InputState& s = input_state();
    set_default_key_bindings();
    s.config_path = data_folder / "input.ini";
    read_file(s, s.config_path);
    if (!s.controller_bindings_seeded) seed_controller_bindings(s.nintendo_layout);
    if (with_gamepads) open_connected_gamepads();
}

}  // namespace tnrx::input
