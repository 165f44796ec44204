// Settings to environment: the user's settings reach the presenter and the renderer
// through TNRX_ variables; a variable the user had set before the first export always
// wins. Host main thread only (it changes the process environment).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "boot/settings.h"
#include "platform/env_vars.h"

namespace tnrx::app {

// Exports the settings; a headless run leaves out TNRX_FPS and TNRX_VSYNC.
void apply_settings_env(const tnrx::boot::Settings& settings, bool headless);

// Sets name to value (an empty value removes it) unless the user had set it before the
// first call of this function.
void set_env_default(const char* name, const std::string& value);

// Whether the user had set the exported variable `name` before the first export.
bool set_by_user(const char* name);

// The variables the settings export.
std::span<const char* const> exported_variables();

// Forgets which variables the user had set, so that the next export reads them again (for
// tests that run several exports in one process).
void forget_user_set_variables();

// The numbers of a variable such as "10,20;5", sorted ascending; empty when unset.
std::vector<double> env_number_list(tnrx::env::Var var);

}  // namespace tnrx::app
