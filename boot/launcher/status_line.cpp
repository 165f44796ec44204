#include "boot/launcher/status_line.h"

#include <cmath>
#include <cstdio>

#include "boot/launcher/launcher.h"
#include "boot/ui/palette.h"

#ifndef TNRX_BUILD_ID
#define TNRX_BUILD_ID "local"
#endif

namespace tnrx::boot {

const char* build_id() { return TNRX_BUILD_ID; }

namespace {

// Records r as drawn unless it meets the open panel; true when it is to be drawn.
bool place(LayoutRect& slot, const LayoutRect& r, const LayoutRect& panel) {
    slot = r;
    slot.shown = !rects_overlap(r, panel);
    return slot.shown;
}

}  // namespace

std::string game_status_text(const StatusView& v) {
    if (v.has_game && v.earlier_game_kept) return kEarlierGameKept;
    if (v.has_game) return v.shaders_refused ? "Game not ready." : "Game ready.";
    if (v.dialog_open) return "Choose your game...";
    if (!v.game_paths || v.game_paths->empty()) return "No game chosen.";
    // Named paths that hold no game: the terminal's words, which the refusal's message
    // below ("there") and the README's troubleshooting table go by.
    std::string text = "Looked for a game in ";
    for (size_t i = 0; i < v.game_paths->size(); ++i)
        text += (i ? ", \"" : "\"") + (*v.game_paths)[i].string() + "\"";
    return text;
}

void game_status_line(const StatusView& v, FrameLayout& layout) {
    const float W = v.width, H = v.height, s = v.scale;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* text = v.fonts->font_text;
    ImFont* small = v.fonts->font_small;
    const LayoutRect& panel = v.panel;
    const ImU32 green = IM_COL32(170, 230, 140, 255);
    // A game whose shaders could not be written is not ready, whatever its dump says; nor
    // is the one just chosen, when the earlier game stays (its refusal is the second line).
    const bool ready = v.has_game && !v.shaders_refused && !v.earlier_game_kept;
    const std::string status = game_status_text(v);
    // With a game, a message left is the shader preparation's shortfall: the player reads
    // it before PLAY.
    std::string second;
    if (!v.error_text->empty()) {
        second = *v.error_text;
    } else if (v.has_game) {
        second = "Console  \xC2\xB7  USA  \xC2\xB7  update v" + std::to_string(v.update_version);
    } else {
        second = "A .wua file or the game + update folders (code, content, meta)";
    }
    const char* sb = second.c_str();
    const char* se = sb + second.size();
    const float wrap = W / 2;
    const ImVec2 second_size = small->CalcTextSizeA(small->FontSize, FLT_MAX, wrap, sb, se);
    const ImVec2 status_size = text->CalcTextSizeA(text->FontSize, FLT_MAX, wrap, status.c_str());
    // Texts of several lines (long paths, a long refusal) end where one line would: each
    // moves up by the lines it and the texts below it add, rather than running off the
    // bottom of the window.
    const float second_rise = std::fmax(0.0f, second_size.y - small->FontSize);
    const float status_rise = second_rise + std::fmax(0.0f, status_size.y - text->FontSize);
    const float status_y = v.status_y - status_rise;
    const ImVec2 second_at(v.margin + 4, v.hint_y - second_rise);

    const ImVec2 status_at(v.margin + 4, status_y);
    // The check mark stands left of the text and belongs to it.
    const float left = ready ? v.margin - 18 * s : status_at.x;
    if (place(layout.status,
              {left, status_at.y, status_at.x + status_size.x, status_at.y + status_size.y, true}, panel)) {
        dl->AddText(text, text->FontSize, status_at, ready ? green : IM_COL32(255, 160, 120, 255),
                    status.c_str(), nullptr, wrap);
        if (ready) {
            const ImVec2 p0(v.margin - 18 * s, status_y + 0.55f * text->FontSize);
            const ImVec2 pts[3] = {p0, ImVec2(p0.x + 5 * s, p0.y + 5 * s),
                                   ImVec2(p0.x + 13 * s, p0.y - 6 * s)};
            dl->AddPolyline(pts, 3, green, 0, 2 * s);
        }
    }
    // It explains the status line: without it, it is left out too.
    if (place(layout.second_line,
              {second_at.x, second_at.y, second_at.x + second_size.x, second_at.y + second_size.y, true},
              panel) &&
        !layout.status.shown)
        layout.second_line.shown = false;
    if (layout.second_line.shown)
        dl->AddText(small, small->FontSize, second_at, IM_COL32(200, 190, 175, 220), sb, se, wrap);

    bool box = false;
    int64_t done = 0, total = 0;
    char label[64];
    if (v.job_running) {
        box = true;
        done = v.job_done;
        total = v.job_total;
        if (total == 0) std::snprintf(label, sizeof(label), "Reading the game files");
        else std::snprintf(label, sizeof(label), "Compiling %d shaders", static_cast<int>(total));
    } else if (ready && !v.game_entered) {
        box = true;
        done = static_cast<int64_t>(v.pipelines_done);
        total = static_cast<int64_t>(v.pipelines_total);
        if (total == 0) std::snprintf(label, sizeof(label), "Starting the game");
        else std::snprintf(label, sizeof(label), "Compiling %d pipelines", static_cast<int>(total));
    }
    const ImVec2 a(v.margin - 10, v.content_bottom), b(v.margin + 250 * s, v.content_bottom + 42 * s);
    if (box && place(layout.progress_box, {a.x, a.y, b.x, b.y, true}, panel)) {
        dl->AddRectFilled(a, b, IM_COL32(20, 16, 12, 220), 4);
        dl->AddRect(a, b, IM_COL32(255, 255, 255, 40), 4, 0, 1);
        const float mid = (a.y + b.y) / 2 - 2;
        const float t = static_cast<float>(launcher_now_ns() - v.opened_ns) / 1e9f * 6;
        dl->PathArcTo(ImVec2(a.x + 18 * s, mid), 7 * s, t, t + 4.4f, 16);
        dl->PathStroke(IM_COL32(240, 180, 90, 255), 0, 2);
        dl->AddText(small, small->FontSize, ImVec2(a.x + 34 * s, mid - small->FontSize / 2), ui::kText,
                    label);
        // Counts past the total (or a total of 0) never overfill the bar.
        const float frac = total <= 0 || done <= 0
                               ? 0.0f
                               : std::fmin(1.0f, static_cast<float>(done) / static_cast<float>(total));
        if (frac > 0)
            dl->AddRectFilled(ImVec2(a.x + 2, b.y - 4), ImVec2(a.x + 2 + (b.x - a.x - 4) * frac, b.y - 2),
                              IM_COL32(240, 170, 60, 255));
    }
    const std::string id = std::string("Vanteo ") + build_id();
    const ImVec2 size = text->CalcTextSizeA(text->FontSize, FLT_MAX, 0, id.c_str());
    const ImVec2 id_at(W - 40 * s - size.x, H - 22 * s - size.y);
    if (place(layout.build_id, {id_at.x, id_at.y, id_at.x + size.x, id_at.y + size.y, true}, panel))
        dl->AddText(text, text->FontSize, id_at, IM_COL32(235, 228, 215, 230), id.c_str());
}

}  // namespace tnrx::boot
