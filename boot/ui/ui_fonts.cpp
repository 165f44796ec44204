#include "boot/ui/ui_fonts.h"

#include <imgui_internal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tnrx::boot::ui {

namespace {

// The tags the atlas's font reader accepts at offset 0; anything else would abort its build.
bool looks_like_font(const unsigned char* data, size_t size) {
    if (size < 12) return false;
    static const unsigned char kTags[][4] = {{'1', 0, 0, 0}, {'t', 'y', 'p', '1'}, {'O', 'T', 'T', 'O'},
                                             {0, 1, 0, 0},   {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    for (const auto& tag : kTags)
        if (std::memcmp(data, tag, 4) == 0) return true;
    return false;
}

}  // namespace

ImFont* load_ui_font(ImGuiIO& io, float scale, float size, const char* font_file) {
    const float pixels = scale * size;
    struct stat st {};
    if (font_file && stat(font_file, &st) == 0 && S_ISREG(st.st_mode)) {
        // Read here rather than by the atlas: it aborts on a file it cannot read or an empty one.
        size_t bytes = 0;
        auto* data = static_cast<unsigned char*>(ImFileLoadToMemory(font_file, "rb", &bytes));
        if (data && looks_like_font(data, bytes) && bytes <= size_t(INT32_MAX)) {
            ImFontConfig config;
            std::snprintf(config.Name, sizeof config.Name, "%s, %.0fpx",
                          std::filesystem::path(font_file).filename().c_str(), pixels);
            // The atlas owns and frees data from here on.
            if (ImFont* font = io.Fonts->AddFontFromMemoryTTF(data, static_cast<int>(bytes), pixels, &config))
                return font;
        } else if (data) {
            ImGui::MemFree(data);
        }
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
