// coreinit's IM (a console that never dims), IPC buffer pools, the app-switch request and
// the guest alarms. Registered after the game patches.
#pragma once

namespace tnrx::os {

// Takes the alarm context block, then registers the handlers under "coreinit.<name>".
void register_coreinit_im_alarm();

}  // namespace tnrx::os
