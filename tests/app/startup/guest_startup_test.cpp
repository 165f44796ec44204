/*
 * Checks that run_game reports an unreadable executable on stderr and returns 1 instead of going
 * on.
 */
#include "app/startup/guest_startup.h"

#include <gtest/gtest.h>

#include "tests/fixtures/temp_folder.h"

namespace {

TEST(GuestStartup, AnExecutableThatDoesNotLoadEndsWithCodeOne) {
    TempFolder tmp;
    const tnrx::boot::AppPaths paths(tmp / "bin/vanteo", tmp / "data");
    tnrx::fs::GameImage game;
    // An ELF file begins with the byte 0x7f, this text with 'n', so it is turned down.
    game.executable = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'l', 'f'};
    tnrx::gfx::Presenter presenter;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tnrx::app::run_game(paths, game, tnrx::boot::Settings{}, tmp / "shaders", presenter, nullptr),
              1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot load the executable: not an ELF\n");
}

}  // namespace
