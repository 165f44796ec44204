/*
 * Passes settings on as environment variables without overriding what the user had set. Which ones
 * the user had set is recorded once, before the first change made here, and each later export is
 * checked against that record. Also reads number lists out of variables.
 */
#include "app/options/settings_env.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "boot/settings_table.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::app {
namespace {

// The names of the variables the settings table exports, in the table's order.
const std::vector<const char*>& exported_names() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> out;
        for (const tnrx::boot::SettingSpec& def : tnrx::boot::settings_table())
            if (def.exports != tnrx::env::Var::count_) out.push_back(tnrx::env::info(def.exports).name);
        return out;
    }();
    return names;
}

// The exported variables the user had set, read at the first export.
struct UserSet {
    bool filled = false;
    std::set<std::string> names;
};

// The flag tells "read, none set" from "not read yet"; by the names alone, a second call would
// take our own exports for the user's. A variable set to an empty text counts as set.
UserSet& user_set_variables() {
    static UserSet user;
    if (!user.filled) {
        for (const char* exported : exported_names()) {
            if (std::getenv(exported)) user.names.insert(exported);
        }
        user.filled = true;
    }
    return user;
}

}  // namespace

// A name the settings table does not export is never in the record, so this is false for it.
bool set_by_user(const char* name) { return user_set_variables().names.count(name) != 0; }

void set_env_default(const char* name, const std::string& value) {
    if (set_by_user(name)) return;
    // Removing it also clears the value an earlier export left.
    if (value.empty()) unsetenv(name);
    else setenv(name, value.c_str(), 1);
}

// Variables exported so far and still set count as the user's at the next reading.
void forget_user_set_variables() { user_set_variables() = UserSet{}; }

std::span<const char* const> exported_variables() { return exported_names(); }

void apply_settings_env(const tnrx::boot::Settings& s, bool headless) {
    for (const tnrx::boot::SettingSpec& def : tnrx::boot::settings_table()) {
        if (def.exports == tnrx::env::Var::count_ || (headless && !def.headless_export)) continue;
        const char* name = tnrx::env::info(def.exports).name;
        const std::string value = def.export_value(s);
        set_env_default(name, value);
        // The user's own value has no source of ours; an export names its setting.
        const std::string source = std::string("config.ini ") + def.key;
        tnrx::env::set_value_source(def.exports,
                                    set_by_user(name) || value.empty() ? nullptr : source.c_str());
    }
}

std::vector<double> env_number_list(tnrx::env::Var var) {
    std::vector<double> numbers;
    const char* text = tnrx::env::value(var);
    if (!text) return numbers;
    const char* p = text;
    for (;;) {
        const char* end = nullptr;
        const double value = tnrx::env::read_real(p, &end);
        // Ends the list at the first place without a number; what was read before it is kept.
        if (end == p) break;
        numbers.push_back(value);
        // At the end of the text p stays on the terminator, where the next read finds no number
        // and stops the loop. "10,20;5" gives 10, 20, 5, then sorted 5, 10, 20.
        p = *end ? end + 1 : end;  // one separator of any kind
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace tnrx::app
