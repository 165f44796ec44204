#include "app/options/settings_env.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tnrx::app {
namespace {

// The variables the settings export, in the order of their table.
constexpr const char* kExported[] = {
    "TNRX_FPS", "TNRX_VSYNC", "TNRX_LOOK", "TNRX_AO", "TNRX_GI",
    "TNRX_DOF", "TNRX_RENDER_SCALE", "TNRX_VIGNETTE", "TNRX_TEXTURE_PACKS",
};

// The exported variables the user had set, read at the first export.
struct UserSet {
    bool filled = false;
    std::set<std::string> names;
};

UserSet& user_set_variables() {
    static UserSet user;
    return user;
}

std::string flag(bool b) { return b ? "1" : "0"; }

std::string fps_value(int fps_limit) {
    if (fps_limit < 0) return "max";
    if (fps_limit == 0) return "";
    return std::to_string(fps_limit);
}

std::string render_scale_value(float scale) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(scale));
    return text;
}

}  // namespace

void set_env_default(const char* name, const std::string& value) {
    UserSet& user = user_set_variables();
    if (!user.filled) {
        for (const char* exported : kExported) {
            if (std::getenv(exported)) user.names.insert(exported);
        }
        user.filled = true;
    }
    if (user.names.count(name)) return;
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
}

void forget_user_set_variables() { user_set_variables() = UserSet{}; }

std::span<const char* const> exported_variables() { return kExported; }

void apply_settings_env(const tnrx::boot::Settings& s, bool headless) {
    if (!headless) {
        set_env_default("TNRX_FPS", fps_value(s.fps_limit));
        set_env_default("TNRX_VSYNC", flag(s.vsync));
    }
    set_env_default("TNRX_LOOK", s.look);
    set_env_default("TNRX_AO", flag(s.ambient_occlusion));
    set_env_default("TNRX_GI", flag(s.global_illumination));
    set_env_default("TNRX_VIGNETTE", flag(s.vignette));
    set_env_default("TNRX_DOF", flag(s.depth_of_field == "enhanced"));
    set_env_default("TNRX_RENDER_SCALE", render_scale_value(s.render_scale));
    set_env_default("TNRX_TEXTURE_PACKS", flag(s.texture_packs));
}

std::vector<double> env_number_list(const char* name) {
    std::vector<double> numbers;
    const char* text = std::getenv(name);
    if (!text) return numbers;
    const char* p = text;
    for (;;) {
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end == p) break;
        numbers.push_back(value);
        p = *end ? end + 1 : end;  // one separator of any kind
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace tnrx::app
