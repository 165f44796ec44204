// The game patches' message sink: dropped without a launcher (headless), and with the
// run's launcher texts posted from several guest-like threads end in its toast.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop/current_launcher.h"
#include "app/registrations/entry_callbacks.h"
#include "boot/launcher/launcher.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/fixtures/xvfb_display.h"

namespace {

TEST(LauncherMessage, WithoutALauncherTheTextIsDropped) {
    tnrx::app::set_current_launcher(nullptr);
    const auto sink = tnrx::app::launcher_message_callback();
    sink("Item set saved");  // nothing to reach, nothing to crash
    EXPECT_EQ(tnrx::app::current_launcher(), nullptr);
}

TEST(LauncherMessage, TextsFromGuestThreadsReachTheLaunchersToast) {
    XvfbDisplay xvfb{"1280x720x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
    ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
    {
        tnrx::boot::Launcher launcher(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
        const auto sink = tnrx::app::launcher_message_callback();  // made before the launcher is known
        tnrx::app::set_current_launcher(&launcher);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&sink, t] {
                for (int i = 0; i < 20; ++i) sink("set " + std::to_string(t) + "." + std::to_string(i));
            });
        for (std::thread& t : threads) t.join();
        sink("Item set 3 saved");
        EXPECT_TRUE(launcher.frame({}));
        EXPECT_EQ(launcher.toast_text(), "Item set 3 saved");
        tnrx::app::set_current_launcher(nullptr);
    }
    EXPECT_EQ(out.text().find("Validation Error"), std::string::npos);
}

}  // namespace
