// The program's SDL functions: the library is not loaded at start, the first call opens it,
// a teardown before it does not, and the variadic error setter formats its text itself, so
// that a '%' in an argument reaches SDL as text.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool sdl_loaded() {
    void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(SdlLibrary, OpensAtTheFirstCallAndPassesFormattedErrorTexts) {
    EXPECT_FALSE(sdl_loaded());
    const struct {
        std::string expected;
        int (*set)();
    } cases[] = {
        {"no joystick with instance id 7 (gone)",
         [] { return SDL_SetError("no joystick with instance id %u (%s)", 7u, "gone"); }},
        {"100% sure %s %d", [] { return SDL_SetError("%s", "100% sure %s %d"); }},
        {"", [] { return SDL_SetError("%s", ""); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.set(), -1);
        EXPECT_EQ(std::string(SDL_GetError()), c.expected);
    }
    EXPECT_TRUE(sdl_loaded());
}

// A run that never used SDL still tears it down at its end: that must neither load the
// library (which may be missing) nor fail; once it is loaded the calls reach it.
TEST(SdlLibraryDeathTest, QuittingBeforeAnyCallLeavesTheLibraryUnloaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing loaded yet
    EXPECT_EXIT(
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_Quit();
            if (sdl_loaded()) std::_Exit(2);
            if (SDL_Init(0) != 0 || !sdl_loaded()) std::_Exit(3);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            SDL_Quit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
