// The program's SDL functions: the library is not loaded at start, the first call opens it,
// and the variadic error setter formats its text itself, so that a '%' in an argument reaches
// SDL as text.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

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

}  // namespace
