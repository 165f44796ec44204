// The footer's hint bar and the key and button glyphs it and the tab bar draw.
#include <algorithm>
#include <string_view>
#include <vector>

#include "boot/launcher/settings/settings_window.h"
#include "boot/ui/palette.h"
#include "boot/ui/widgets.h"
#include "input/bindings/binding_edits.h"

namespace tnrx::boot {
namespace {

// ImU32 keeps alpha in its top byte: 0x1A is about a tenth of full opacity, so the backing only
// tints what lies under it, while the foreground's 0xFF is solid.
constexpr ImU32 kGlyphBack = 0x1AC8ECFF;
constexpr ImU32 kGlyphFore = 0xFFD6E4EC;

enum class GlyphKind { letter, shape, arrows, key };

// Matches whole, case-sensitive texts. Whatever matches nothing, such as "Enter" or "+", falls
// through to a key cap sized to its text, so an unknown button label still gets a readable glyph.
GlyphKind glyph_kind(std::string_view t) {
    if (t == "A" || t == "B" || t == "X" || t == "Y") return GlyphKind::letter;
    if (t == "Cross" || t == "Circle" || t == "Square" || t == "Triangle") return GlyphKind::shape;
    if (t == "<>") return GlyphKind::arrows;
    return GlyphKind::key;
}

ImVec2 small_text_size(ImFont* f, const std::string& text) {
    return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// c is the centre and s the UI scale. The last branch draws a triangle for any text not named
// above it, so a shape added to glyph_kind needs its own branch here too.
void draw_shape(ImDrawList* draw, std::string_view t, ImVec2 c, float s) {
    const float th = 1.8f * s, m = 5.5f * s;
    if (t == "Cross") {
        draw->AddLine(ImVec2(c.x - m, c.y - m), ImVec2(c.x + m, c.y + m), kGlyphFore, th);
        draw->AddLine(ImVec2(c.x - m, c.y + m), ImVec2(c.x + m, c.y - m), kGlyphFore, th);
    } else if (t == "Circle") {
        // Zero segments lets ImGui pick a count that suits the radius.
        draw->AddCircle(c, 6.0f * s, kGlyphFore, 0, th);
    } else if (t == "Square") {
        draw->AddRect(ImVec2(c.x - m, c.y - m), ImVec2(c.x + m, c.y + m), kGlyphFore, 0.0f, 0, th);
    } else {
        draw->AddTriangle(ImVec2(c.x, c.y - 1.1f * m), ImVec2(c.x + 1.15f * m, c.y + 0.85f * m),
                          ImVec2(c.x - 1.15f * m, c.y + 0.85f * m), kGlyphFore, th);
    }
}

}  // namespace

// pos is the left edge and the vertical centre, not a top-left corner. The return value is the
// glyph's width, the same whether it is drawn or not; with draw_it false, draw is not touched and
// may be null.
float key_glyph(ImFont* f, float s, ImDrawList* draw, ImVec2 pos, const std::string& text, bool draw_it) {
    const float x = pos.x, y = pos.y;
    const GlyphKind kind = glyph_kind(text);
    switch (kind) {
        case GlyphKind::letter:
        case GlyphKind::shape: {
            if (!draw_it) return 26.0f * s;
            const ImVec2 c(x + 13.0f * s, y);
            draw->AddCircleFilled(c, 13.0f * s, kGlyphBack);
            if (kind == GlyphKind::letter) {
                const ImVec2 size = small_text_size(f, text);
                draw->AddText(f, f->FontSize, ImVec2(c.x - size.x / 2.0f, c.y - size.y / 2.0f), kGlyphFore,
                              text.data(), text.data() + text.size());
            } else {
                draw_shape(draw, text, c, s);
            }
            return 26.0f * s;
        }
        case GlyphKind::arrows:
            if (draw_it) {
                draw->AddRectFilled(ImVec2(x, y - 13.0f * s), ImVec2(x + 44.0f * s, y + 13.0f * s),
                                    kGlyphBack, 7.0f * s);
                ui::arrow_glyph(draw, ImVec2(x + 14.0f * s, y), 5.0f * s, -1.0f, kGlyphFore);
                ui::arrow_glyph(draw, ImVec2(x + 30.0f * s, y), 5.0f * s, 1.0f, kGlyphFore);
            }
            return 44.0f * s;
        case GlyphKind::key: {
            const ImVec2 size = small_text_size(f, text);
            // At s = 1 a text 50 wide gives a 68 wide cap. A text 6 wide would give 24 and is
            // raised to 26, the diameter of the button discs.
            const float w = std::max(size.x + 18.0f * s, 26.0f * s);
            if (draw_it) {
                draw->AddRectFilled(ImVec2(x, y - 13.0f * s), ImVec2(x + w, y + 13.0f * s), kGlyphBack,
                                    7.0f * s);
                draw->AddText(f, f->FontSize, ImVec2(x + (w - size.x) / 2.0f, y - size.y / 2.0f), kGlyphFore,
                              text.data(), text.data() + text.size());
            }
            return w;
        }
    }
    return 0.0f;
}

// Builds the hints in the order they are drawn. Button labels replace key names only when both A
// and B have one, so the bar does not mix the two for confirm and close.
std::vector<Hint> hint_list(const HintSituation& h) {
    const bool pad = !h.label_a.empty() && !h.label_b.empty();
    // When confirm itself applies, the first hint already says "Apply", so a second one is left
    // out.
    const bool offer_apply = h.settings_page && h.unapplied && !h.confirm_applies;
    std::vector<Hint> hints;
    // A running capture replaces the whole list, with or without a controller, since Esc and
    // Delete then act on the capture.
    if (h.capture_active) return {{"Esc", "Cancel"}, {"Delete", "Clear"}};
    // On the Input tab Enter acts on each row in its own way, and the tab says how.
    const bool input_tab = h.settings_page && h.settings_tab == 2;
    const char* confirm = h.confirm_applies ? "Apply" : input_tab && h.enter_does ? h.enter_does : "Select";
    hints.push_back({pad ? h.label_a : "Enter", confirm});
    if (h.value_focused) hints.push_back({"<>", "Change"});
    if (offer_apply)
        hints.push_back({pad ? (h.label_plus.empty() ? "+" : h.label_plus) : "Ctrl+Enter", "Apply"});
    hints.push_back({pad ? h.label_b : "Esc", "Close"});
    return hints;
}

// h is taken by value because its three labels are overwritten with the current ones, whatever the
// caller put there. With a null draw it only measures, so the same call can give the width first
// and draw afterwards.
float button_hints(ImFont* f, float s, ImDrawList* draw, ImVec2 pos, HintSituation h,
                   std::vector<Hint>* shown) {
    h.label_a = tnrx::input::button_label("a");
    h.label_b = tnrx::input::button_label("b");
    h.label_plus = tnrx::input::button_label("plus");
    const std::vector<Hint> hints = hint_list(h);
    if (shown) *shown = hints;
    float x = pos.x;
    for (size_t i = 0; i < hints.size(); ++i) {
        // The 24 gap goes between hints only, so the returned width has no trailing space. At s =
        // 1, two hints with 26 wide glyphs and 40 wide texts take 74 + 24 + 74 = 172.
        if (i > 0) x += 24.0f * s;
        x += key_glyph(f, s, draw, ImVec2(x, pos.y), hints[i].glyph, draw != nullptr) + 8.0f * s;
        const ImVec2 size = f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, hints[i].text);
        if (draw)
            draw->AddText(f, f->FontSize, ImVec2(x, pos.y - size.y / 2.0f), ui::kTextDim, hints[i].text);
        x += size.x;
    }
    return x - pos.x;
}

}  // namespace tnrx::boot
