#include "boot/launcher/window_size_follow.h"

#include <string>

#include "boot/launcher/launcher_impl.h"
#include "boot/launcher/settings/held_settings.h"
#include "boot/launcher/settings/settings_tables.h"

namespace tnrx::boot {

void follow_window_size(Launcher::Impl& l) {
    if (!l.window) return;
    const WindowSeen now = see_window(l.window);
    const WindowSeen was = l.window_seen;
    l.window_seen = now;
    if (now.width == was.width && now.height == was.height) return;
    // A fullscreen window has the display's size; the frame it leaves fullscreen in may still
    // report that size.
    if (now.fullscreen || was.fullscreen) return;
    if (held_setting(SettingKey::window_size, l.settings).variable) return;
    const std::string size = window_size_text(now.width, now.height);
    // The size Apply asked for is the setting already.
    if (l.settings.window_size == size) return;
    l.followed_window_size = size;
    l.settings.window_size = size;
    l.settings_window.follow_window_size(size);
}

}  // namespace tnrx::boot
