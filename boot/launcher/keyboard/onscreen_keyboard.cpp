/*
 * Draws an on-screen keyboard and edits the text entry held by the input code. follow_text_entry
 * compares that entry with the open flag and, on a change, resets the keyboard and reports its new
 * visibility. In each draw, controller buttons and drawn keys change a local copy of the text,
 * which is written back only if it differs, and before a confirm or cancel finishes the entry.
 * Lengths count UTF-16 units throughout; UTF-8 is made only for display.
 */
#include "boot/launcher/keyboard/onscreen_keyboard.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "boot/launcher/launcher_impl.h"
#include "boot/ui/settings_rows.h"
#include "boot/ui/widgets.h"
#include "input/bindings/binding_edits.h"
#include "input/text_entry.h"

namespace tnrx::boot {
namespace {

// In ImGui's default packing the bytes run alpha, blue, green, red from the top, so 0xFF54B2EC is
// opaque with red EC, green B2 and blue 54.
constexpr ImU32 kPanel = 0xFF101518, kPanelOutline = 0x18C8ECFF, kBox = 0x78000000, kBoxOutline = 0x7854B2EC;
constexpr ImU32 kTextColour = 0xFFD6E4EC, kCaret = 0xFF54B2EC, kMuted = 0xFF91A0AA, kDim = 0x5A000000;

// Each row must hold ten characters, because character_keys reads columns 0 to 9 without checking
// the length.
constexpr const char* kRows[4] = {"1234567890", "qwertyuiop", "asdfghjkl'", "zxcvbnm,.?"};

bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects no surrogates: the three-byte branch would encode them as they are, so keyboard_utf8
// replaces unpaired ones first. For example, U+00E9 becomes C3 A9.
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// True again at ImGui's repeat rate while the button is held, so holding delete keeps removing
// characters.
bool nav_repeat(ImGuiNavInput n) { return ImGui::IsNavInputTest(n, ImGuiInputReadMode_Repeat); }

// Focus on a key with the navigation cursor shown: a hidden cursor would swallow the
// controller's next confirm instead of typing the key.
void focus_key(ImGuiID id) {
    ui::take_keyboard_focus(id);
    GImGui->NavDisableHighlight = false;
}

}  // namespace

KeyboardLayout keyboard_layout(float W, float H, float s, float fm, float fs) {
    KeyboardLayout k{};
    k.gap = 6.0f * s;
    k.margin = 16.0f * s;
    k.panel_width = std::min(860.0f * s, W - 40.0f * s);
    // Ten keys and nine gaps fill the width between the margins. With a panel 860 wide and s = 1
    // that is (860 - 32 - 54) / 10 = 77.4, and the height, 0.7 times that, is capped at 52.
    k.key_width = (k.panel_width - 2.0f * k.margin - 9.0f * k.gap) / 10.0f;
    k.key_height = std::min(std::max(0.7f * k.key_width, 30.0f * s), 52.0f * s);
    k.box_height = 22.0f * s + fm;
    // The seven gaps are two under the text box, one after each of the four character rows and one
    // above the hint line. draw uses the same offsets, so a change here must be made there too.
    k.panel_height = 2.0f * k.margin + k.box_height + 5.0f * k.key_height + 7.0f * k.gap + fs;
    k.left = (W - k.panel_width) / 2.0f;
    k.top = H - k.panel_height - 24.0f * s;
    return k;
}

// A max_length of 0 means no limit. At the limit the text stays unchanged; the callers in draw
// ignore the result, so the key press simply has no effect.
bool append_unit(std::u16string& text, char16_t c, size_t max_length) {
    if (max_length != 0 && text.size() >= max_length) return false;
    text.push_back(c);
    return true;
}

void delete_last_character(std::u16string& text) {
    if (text.empty()) return;
    // A surrogate pair goes as one character; removing only its second half would leave an
    // unpaired unit in the text.
    const bool pair = text.size() >= 2 && low_surrogate(text.back()) && high_surrogate(text[text.size() - 2]);
    text.resize(text.size() - (pair ? 2 : 1));
}

std::string keyboard_utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (high_surrogate(c) && i + 1 < text.size() && low_surrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i then skips
            // the low half, which is already used.
            put_utf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (high_surrogate(c) || low_surrogate(c)) {
            // An unpaired surrogate has no valid UTF-8 form, so the replacement character is
            // shown; the entry's own text is not altered.
            put_utf8(out, 0xFFFD);
        } else {
            put_utf8(out, c);
        }
    }
    return out;
}

std::string keyboard_hint(const KeyboardLabels& labels) {
    const std::pair<const std::string*, const char*> pairs[] = {{&labels.a, "type"},
                                                                {&labels.b, "delete"},
                                                                {&labels.y, "space"},
                                                                {&labels.x, "shift"},
                                                                {&labels.plus, "OK"}};
    std::string hint;
    for (const auto& [label, word] : pairs) {
        if (label->empty()) continue;
        if (!hint.empty()) hint += "     ";
        hint += *label + "  " + word;
    }
    // Reached only when all five labels are empty; a single known label is enough to keep the
    // controller hint.
    if (hint.empty()) hint = "Type on your keyboard or click the keys.   Enter OK   Esc cancel";
    return hint;
}

void follow_text_entry(Launcher::Impl& l) {
    const tnrx::input::TextEntryState entry = tnrx::input::text_entry_state();
    const bool show = entry.active && !entry.confirmed && !entry.cancelled;
    PageState& p = l.pages;
    // Acts only on a change, so repeated calls during one entry do not reset the keyboard or ask
    // for the focus again.
    if (show == p.keyboard_open) return;
    p.keyboard_open = show;
    l.keyboard.reset();
    p.focus_request = true;
    p.last_redraw_ns = 0;
    tnrx::input::set_onscreen_keyboard_shown(show);
    if (p.state != LauncherState::playing) return;
    if (show) {
        // ImGui works on whichever context is current, so the launcher's is selected before its
        // key state is cleared.
        ImGui::SetCurrentContext(l.gui);
        PageEffect clear;
        clear.clear_gui_keys = true;
        l.apply(clear);
    } else {
        l.drop_snapshot();
    }
}

namespace {

// The entry's text, the blinking caret after it and, with a length limit, the count.
void draw_entry_text(ImDrawList* draw, const KeyboardView& v, ImVec2 box_min, ImVec2 box_max, float T,
                     const std::u16string& text, size_t max) {
    const float s = v.scale;
    ImFont* ft = v.fonts->font_text;
    ImFont* fsm = v.fonts->font_small;
    const float fm = ft->FontSize, fs = fsm->FontSize;
    const std::string utf8 = keyboard_utf8(text);
    const float text_top = box_min.y + (T - fm) / 2.0f;
    draw->AddText(ft, fm, ImVec2(box_min.x + 12.0f * s, text_top), kTextColour, utf8.data(),
                  utf8.data() + utf8.size());
    const float text_w = ft->CalcTextSizeA(fm, FLT_MAX, 0.0f, utf8.data(), utf8.data() + utf8.size()).x;
    const double t = static_cast<double>(launcher_now_ns() - v.opened_ns) / 1e9;
    // The caret shows for the first 0.6 of each second since opening: visible at 2.3 s, hidden at
    // 2.7 s.
    if (t - std::floor(t) < 0.6) {
        const float cx = box_min.x + 14.0f * s + text_w;
        draw->AddLine(ImVec2(cx, text_top), ImVec2(cx, text_top + fm), kCaret, 2.0f * s);
    }
    if (max != 0) {
        // Counts the same units that append_unit limits, so a character stored as a surrogate pair
        // adds 2.
        const std::string counter = std::to_string(text.size()) + " / " + std::to_string(max);
        const ImVec2 cs = fsm->CalcTextSizeA(fs, FLT_MAX, 0.0f, counter.c_str());
        draw->AddText(fsm, fs, ImVec2(box_max.x - 12.0f * s - cs.x, box_min.y + (T - cs.y) / 2.0f), kMuted,
                      counter.c_str());
    }
}

}  // namespace

// The four rows of character keys from `origin` (the first key's top left).
void OnscreenKeyboard::character_keys(ImFont* ft, ImVec2 origin, const KeyboardLayout& k, bool take_focus,
                                      std::u16string& text, size_t max) {
    const float N = k.gap, Q = k.key_width, R = k.key_height;
    for (int r = 0; r < 4; ++r) {
        const float row_top = origin.y + static_cast<float>(r) * (R + N);
        for (int c = 0; c < 10; ++c) {
            char ch = kRows[r][c];
            if (shift_ && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            const char label[2] = {ch, 0};
            char id[16];
            // The id comes from the position, not the letter, so a key keeps its identity and its
            // focus when shift changes the label.
            std::snprintf(id, sizeof id, "k%d_%d", r, c);
            const ImVec2 pos(origin.x + static_cast<float>(c) * (Q + N), row_top);
            if (ui::key_button(id, label, pos, Q, R, ft)) append_unit(text, static_cast<char16_t>(ch), max);
            // GetItemID names the item submitted last, so this has to follow the key_button call
            // directly.
            if (take_focus && r == 0 && c == 0) focus_key(ImGui::GetItemID());
        }
    }
}

void OnscreenKeyboard::draw(const KeyboardView& v) {
    namespace in = tnrx::input;
    const float W = v.width, H = v.height, s = v.scale;
    ImFont* ft = v.fonts->font_text;
    ImFont* fsm = v.fonts->font_small;
    const float fm = ft->FontSize, fs = fsm->FontSize;

    // 1. Snapshot and copy.
    const in::TextEntryState entry = in::text_entry_state();
    const size_t max = in::text_entry_max_length();
    // Every edit below goes to this copy; entry.text stays as it was for the comparison at the
    // end.
    std::u16string text = entry.text;
    bool del = false, confirm = false, cancel = false;

    // 2. Controller buttons. The GUI takes the cancel input (the delete button) as leaving
    // the focused item: the key that had the focus gets it back.
    const ImGuiID focus_slot = ImGui::GetID("focused key");
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (nav_repeat(ImGuiNavInput_Cancel)) {
        del = true;
        const ImGuiID last = storage->GetInt(focus_slot, 0);
        // The id was stored at the end of an earlier draw. It is restored only when nothing has
        // the focus now, so a focus that survived the press is left alone.
        if (GImGui->NavId == 0 && last != 0) focus_key(last);
    }
    if (nav_repeat(ImGuiNavInput_Input)) append_unit(text, u' ', max);
    if (nav_repeat(ImGuiNavInput_Menu)) shift_ = !shift_;
    if (ImGui::IsKeyPressed(kGuiStartKey, true)) confirm = true;

    // 3-5. Dim, panel, text box.
    const ImVec2 origin = ImGui::GetWindowPos();
    const KeyboardLayout k = keyboard_layout(W, H, s, fm, fs);
    // The layout is relative to the window, while ImGui's draw lists take screen coordinates,
    // hence the added origin.
    const float left = origin.x + k.left, top = origin.y + k.top;
    const float N = k.gap, P = k.margin, O = k.panel_width, Q = k.key_width, R = k.key_height,
                T = k.box_height;
    // The background list is drawn behind all windows, so the dimming never covers the keyboard
    // itself.
    ImGui::GetBackgroundDrawList()->AddRectFilled(origin, ImVec2(origin.x + W, origin.y + H), kDim);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(left, top), ImVec2(left + O, top + k.panel_height), kPanel, 8.0f);
    draw->AddRect(ImVec2(left, top), ImVec2(left + O, top + k.panel_height), kPanelOutline, 8.0f, 0, 1.5f);
    const ImVec2 box_min(left + P, top + P), box_max(left + O - P, top + P + T);
    draw->AddRectFilled(box_min, box_max, kBox, 4.0f);
    draw->AddRect(box_min, box_max, kBoxOutline, 4.0f, 0, 1.0f);

    // 6-8. Text, caret, counter.
    draw_entry_text(draw, v, box_min, box_max, T, text, max);

    // 9-10. Character keys; the first takes the focus when asked.
    character_keys(ft, ImVec2(left + P, box_max.y + 2.0f * N), k, v.take_focus, text, max);

    // 11. Special row.
    const KeyboardLabels labels{in::button_label("a"), in::button_label("b"), in::button_label("x"),
                                in::button_label("y"), in::button_label("plus")};
    const float special_top = box_max.y + 2.0f * N + 4.0f * (R + N);
    const float shift_x = left + P;
    const float space_x = shift_x + 2.0f * Q + 2.0f * N;
    const float delete_x = space_x + 3.0f * Q + 3.0f * N;
    const float cancel_x = delete_x + 2.0f * Q + 2.0f * N;
    const float ok_x = cancel_x + 1.5f * Q + 1.5f * N;
    // OK takes what is left of the row, so its right edge meets that of the character keys. This
    // comes to 1.5 Q + 0.5 N, the same width as CANCEL.
    const float ok_w = left + O - P - ok_x;
    struct Special {
        const char* id;
        const char* label;
        float x, w;
        const std::string* badge;
    };
    // The table keeps pointers to the badge texts, so this empty one needs a name and a lifetime
    // as long as the table's.
    const std::string none;
    const Special keys[] = {
        {"shift", shift_ ? "abc" : "ABC", shift_x, 2.0f * Q + N, &labels.x},
        {"space", "SPACE", space_x, 3.0f * Q + 2.0f * N, &labels.y},
        {"delete", "DELETE", delete_x, 2.0f * Q + N, &labels.b},
        {"cancel", "CANCEL", cancel_x, 1.5f * Q + 0.5f * N, &none},
        {"ok", "OK", ok_x, ok_w, &labels.plus},
    };
    // The switch below goes by index, so its cases must stay in the order of the table.
    for (int i = 0; i < 5; ++i) {
        const Special& key = keys[i];
        const ImVec2 pos(key.x, special_top);
        const bool pressed = ui::key_button(key.id, key.label, pos, key.w, R, ft);
        ui::key_badge(draw, fsm, pos, key.w, *key.badge, s);
        if (!pressed) continue;
        switch (i) {
            case 0: shift_ = !shift_; break;
            case 1: append_unit(text, u' ', max); break;
            case 2: del = true; break;
            case 3: cancel = true; break;
            default: confirm = true; break;
        }
    }

    // NavId is shared by all windows of the context, so it is remembered only while this window
    // has the navigation. A later cancel press reads it back.
    if (GImGui->NavId != 0 && GImGui->NavWindow == ImGui::GetCurrentWindow())
        storage->SetInt(focus_slot, static_cast<int>(GImGui->NavId));

    // 12. Hint line.
    const std::string hint = keyboard_hint(labels);
    draw->AddText(fsm, fs, ImVec2(left + P, special_top + R + N), kMuted, hint.data(),
                  hint.data() + hint.size());

    // 13-15. Delete, write back, decide.
    if (del && !text.empty()) delete_last_character(text);
    // Written before the entry is finished, so that a key typed in the same frame as the confirm
    // is still part of the text.
    if (text != entry.text) in::set_text_entry_text(text);
    // If both arrive in one frame, confirm wins.
    if (confirm) in::finish_text_entry(true);
    else if (cancel) in::finish_text_entry(false);
}

}  // namespace tnrx::boot
