/*
 * Adds the launcher's fonts to the atlas, each at scale x size pixels, so a scale of 1.5 turns the
 * 20 px text font into 30 px.
 */
#include "boot/ui/ui_fonts.h"

#include <sys/stat.h>

namespace tnrx::boot::ui {

ImFont* load_ui_font(ImGuiIO& io, float scale, float size, const char* font_file) {
    const float pixels = scale * size;
    struct stat st {};
    // The library asserts on a file it cannot open, so missing paths and folders are sorted out
    // first.
    if (font_file && stat(font_file, &st) == 0 && S_ISREG(st.st_mode)) {
        if (ImFont* font = io.Fonts->AddFontFromFileTTF(font_file, pixels)) return font;
    }
    ImFontConfig config;
    config.SizePixels = pixels;
    return io.Fonts->AddFontDefault(&config);
}

UiFonts load_ui_fonts(ImGuiIO& io, float scale, const char* font_file) {
    UiFonts fonts;
    fonts.font_text = load_ui_font(io, scale, 20.0f, font_file);
    fonts.font_menu = load_ui_font(io, scale, 30.0f, font_file);
    fonts.font_small = load_ui_font(io, scale, 16.0f, font_file);
    return fonts;
}

}  // namespace tnrx::boot::ui
