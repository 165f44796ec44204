/*
 * Gathers what a headless start needs; without a game it prints the message and returns a
 * selection whose empty game tells the caller to stop, settings and shader folder already filled.
 */
#include "app/headless_start.h"

#include <cstdio>

namespace tnrx::app {

BootSelection prepare_headless(const tnrx::boot::AppPaths& paths,
                               std::optional<tnrx::fs::GameImage> game, std::string message) {
    BootSelection selection;
    selection.settings = tnrx::boot::load_settings(paths);
    selection.shader_folder = tnrx::boot::cache_folder(paths) / "shaders";
    if (!game) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return selection;
    }
    selection.game = std::move(game);
    return selection;
}

}  // namespace tnrx::app
