// Settings rows and sections over scripted GUI input (mouse, keyboard, controller), one
// table of cases; the cards' separators, corner rounding and focus outline as pixel
// probes of frames rendered offscreen on lavapipe with the validation layer.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <string>
#include <vector>

#include "boot/ui/palette.h"
#include "boot/ui/settings_rows.h"
#include "tests/gfx/gui_offscreen.h"

using namespace tnrx::boot::ui;

namespace {

// Every test drives the same layout: Page::frame feeds one Input to the GUI, lays out both cards
// and leaves what the rows returned, the navigation id and the geometry in public fields. run()
// plays a list of Steps through a Page and gathers the non-zero results, and focus_row() builds
// the steps that bring the navigation cursor to a row. The pixel test hands the draw data of such
// a frame to GuiOffscreen and reads single pixels back. Focus, held inputs and animation live on
// in a Page's context between frames, so table cases and pixel probes each start with a new Page
// and one idle frame.
constexpr float kW = 640, kH = 480;
// Rows span x from 20 to 380 with their centre at 200, so a click at 60 is in the left half and
// one at 300 in the right half.
constexpr float kX = 20, kRowW = 360, kRowH = 40;
// Slots in io.KeysDown, tied to ImGui's keys by the KeyMap set in Page's constructor; the numbers
// just have to differ.
constexpr int kKeyLeft = 1, kKeyRight = 2, kKeyUp = 3, kKeyDown = 4, kKeySpace = 5, kKeyEnter = 6;

// One frame's input: what is held during it.
struct Input {
    // Outside the window, so no row is hovered unless a script places the mouse.
    ImVec2 mouse{-100, -100};
    bool mouse_down = false;
    std::vector<int> keys;           // held keys
    std::vector<ImGuiNavInput> pad;  // held controller inputs
};

// A page of two cards: five rows, then one; and a button to the right of the first card
// that the navigation would reach if left and right were not taken by a row.
struct Page {
    bool unapplied = false;
    bool bloom = false;
    std::map<std::string, int> results;
    // The toggle's change is kept here and not in results, so run() does not collect it.
    bool bloom_changed = false;
    RowLayout layout;
    // The same layout object goes on through the second card, so this copy is taken before that
    // card can alter fields such as nav_outline.
    RowLayout first_card;  // as the first card's end left it
    float top1 = 0, bottom1 = 0, top2 = 0, bottom2 = 0;
    // Stays at -1 if the window's storage holds no animation value for the toggle.
    float bloom_anim = -1;
    ImGuiID nav_id = 0;
    ImGuiID side_id = 0;
    bool disabled_colour_drawn = false;

    // Owned: the destructor destroys it, so pass a Page by reference; a copy would destroy the
    // same context twice.
    ImGuiContext* context = nullptr;

    Page() {
        IMGUI_CHECKVERSION();
        context = ImGui::CreateContext();
        // Two pages can be alive at once, such as the probe and a case's page, so the new context
        // is made current explicitly before its IO is set up.
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(kW, kH);
        // A fixed step makes key repeat and animation depend on the number of frames, not on the
        // speed of the machine.
        io.DeltaTime = 1.0f / 60.0f;
        // No ini file, so no window state is loaded from or saved to disk between runs.
        io.IniFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
        // ImGui reads the controller inputs only when this backend flag is set together with the
        // config flag above.
        io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
        io.KeyMap[ImGuiKey_LeftArrow] = kKeyLeft;
        io.KeyMap[ImGuiKey_RightArrow] = kKeyRight;
        io.KeyMap[ImGuiKey_UpArrow] = kKeyUp;
        io.KeyMap[ImGuiKey_DownArrow] = kKeyDown;
        io.KeyMap[ImGuiKey_Space] = kKeySpace;
        io.KeyMap[ImGuiKey_Enter] = kKeyEnter;
        io.Fonts->AddFontDefault();
        unsigned char* px;
        int w, h;
        // Called for its side effect of building the font atlas, which must exist before NewFrame;
        // the pixels and size are not used.
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~Page() { ImGui::DestroyContext(context); }

    // Runs one whole GUI frame. The returned draw data belongs to the context and holds until this
    // Page's next frame or its destruction, so draw it at once.
    ImDrawData* frame(const Input& in) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = in.mouse;
        io.MouseDown[0] = in.mouse_down;
        // Held inputs are rebuilt from nothing each frame: a key missing from the input counts as
        // released, and ImGui sees a new press only after such a gap.
        for (bool& k : io.KeysDown) k = false;
        for (int k : in.keys) io.KeysDown[k] = true;
        for (float& n : io.NavInputs) n = 0;
        for (ImGuiNavInput n : in.pad) io.NavInputs[n] = 1.0f;
        // The launcher feeds Enter (and the controller's confirm) as the activate input.
        for (int k : in.keys)
            if (k == kKeyEnter) io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kW, kH));
        ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);

        // A new layout each frame, so outputs such as apply_requested do not carry over from the
        // frame before.
        RowLayout L;
        L.label_font = L.value_font = L.section_font = ImGui::GetFont();
        L.x = kX;
        L.width = kRowW;
        L.row_height = kRowH;
        L.scale = 1;
        L.unapplied = unapplied;
        static const std::string hint = "How large the game is drawn";
        results.clear();
        section_begin(L, "Display");
        top1 = L.section_top;
        results["Scale"] = settings_row(L, kRowChoice, "Scale", "1.0x", &hint, true);
        bloom_changed = toggle_row(L, "Bloom", &bloom, nullptr);
        // Rebuilds the id under which the toggle keeps its animation, the label and then "row".
        // This must match the id scheme of the row code, or the lookup below yields -1.
        ImGui::PushID("Bloom");
        const ImGuiID bloom_id = ImGui::GetID("row");
        ImGui::PopID();
        bloom_anim = ImGui::GetStateStorage()->GetFloat(bloom_id, -1.0f);
        results["Mods"] = settings_row(L, kRowLink, "Mods", "", nullptr, true);
        results["Version"] = settings_row(L, kRowInfo, "Version", "1.0", nullptr, true);
        results["Locked"] = settings_row(L, kRowChoice, "Locked", "Off", nullptr, false);
        // Taken before section_end, so it is the bottom of the last row without anything the
        // section's end may add.
        bottom1 = ImGui::GetCursorScreenPos().y;
        section_end(L);
        first_card = L;
        section_begin(L, nullptr);
        top2 = L.section_top;
        results["Single"] = settings_row(L, kRowLink, "Single", "", nullptr, true);
        bottom2 = ImGui::GetCursorScreenPos().y;
        section_end(L);
        layout = L;
        ImGui::SetCursorScreenPos(ImVec2(420, 40));
        ImGui::Button("Side");
        // Refers to the item submitted last, so it has to follow the button directly.
        side_id = ImGui::GetItemID();
        ImGui::End();
        ImGui::Render();
        nav_id = GImGui->NavId;
        disabled_colour_drawn = false;
        // Text and shapes carry their colour in each vertex, so one vertex with the exact disabled
        // colour shows that something was drawn in it.
        ImDrawData* data = ImGui::GetDrawData();
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == kTextDisabled) disabled_colour_drawn = true;
        return data;
    }

    // Counts rows of the first card from 0, disabled ones included: row 4 is top1 + 180. It needs
    // one frame to have run, as top1 is 0 until then.
    float row_mid(int row) const { return top1 + kRowH * (static_cast<float>(row) + 0.5f); }
};

// Steps of a script: hold this input for `frames` frames.
struct Step {
    Input input;
    int frames = 1;
};

// Holds the button for the frame; scripts follow it with hover_at on the same point to release it
// there, which completes the click.
Input click_at(float x, float y) { return Input{ImVec2(x, y), true, {}, {}}; }
Input hover_at(float x, float y) { return Input{ImVec2(x, y), false, {}, {}}; }
Input key(int k) { return Input{ImVec2(-100, -100), false, {k}, {}}; }
Input pad(ImGuiNavInput n) { return Input{ImVec2(-100, -100), false, {}, {n}}; }
Input idle() { return Input{}; }

// Runs the steps; returns the sum over the last `collect` frames of a row's results and
// counts of its non-zero results.
struct Outcome {
    std::map<std::string, std::vector<int>> results;  // per row: every non-zero result
    bool apply_requested = false;                     // in any frame
};

// Appends a row's value once for each frame in which it is non-zero, so an expected {1} also means
// that the row reacted in exactly one frame. The Page keeps its state, so another run goes on from
// where this one stopped.
Outcome run(Page& page, const std::vector<Step>& steps) {
    Outcome out;
    for (const Step& s : steps)
        for (int f = 0; f < s.frames; ++f) {
            page.frame(s.input);
            for (auto& [label, r] : page.results)
                if (r != 0) out.results[label].push_back(r);
            out.apply_requested |= page.layout.apply_requested;
        }
    return out;
}

// Focuses the n-th enabled row (0 = Scale) with the keyboard and shows the navigation
// cursor: the focused window's navigation starts on its first item; Down n + 1 times,
// then Up once.
std::vector<Step> focus_row(int n) {
    std::vector<Step> steps = {{idle(), 2}};
    for (int i = 0; i <= n; ++i) {
        steps.push_back({key(kKeyDown), 1});
        // Releases the key so that the next one is a new press, and gives the move time to take
        // effect: ImGui picks the target while the items are submitted and focuses it in a later
        // frame.
        steps.push_back({idle(), 2});
    }
    // For n = 2 the cursor goes from Scale down to Bloom, Mods and Version, then up to Mods. Going
    // one too far means that even n = 0 has key presses, which make the cursor visible.
    steps.push_back({key(kKeyUp), 1});
    steps.push_back({idle(), 2});
    return steps;
}

std::vector<Step> then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    bool unapplied;
    // Built from the case's own Page after its first frame, so that row_mid is already valid.
    std::function<std::vector<Step>(const Page&)> script;
    const char* row;
    std::vector<int> expected;  // the row's non-zero results, in order
    bool apply_requested;
};

TEST(SettingsRows, ScriptedInputTable) {
    Page probe;
    probe.frame(idle());
    // Measured on a separate page; it holds for the others because they all lay out the same rows.
    const float mid = [&] { return probe.row_mid(0); }();
    const std::vector<Case> cases = {
        {"click left half of a choice",
         false,
         [&](const Page&) {
             return std::vector<Step>{{click_at(60, mid)}, {hover_at(60, mid)}};
         },
         "Scale",
         {-1},
         false},
        {"click right half of a choice",
         false,
         [&](const Page&) {
             return std::vector<Step>{{click_at(300, mid)}, {hover_at(300, mid)}};
         },
         "Scale",
         {1},
         false},
        {"click right half with unapplied changes",
         true,
         [&](const Page&) {
             // A click on a half still steps the value while changes are unapplied; Enter, two
             // cases below, asks to apply them instead.
             return std::vector<Step>{{click_at(300, mid)}, {hover_at(300, mid)}};
         },
         "Scale",
         {1},
         false},
        {"Enter on a focused choice",
         false,
         [](const Page&) {
             return then(focus_row(0), {{key(kKeyEnter)}, {idle()}});
         },
         "Scale",
         {2},
         false},
        {"Enter with unapplied changes",
         true,
         [](const Page&) {
             return then(focus_row(0), {{key(kKeyEnter)}, {idle()}});
         },
         "Scale",
         {},
         true},
        {"Right arrow on a focused choice",
         false,
         [](const Page&) {
             return then(focus_row(0), {{key(kKeyRight)}, {idle()}});
         },
         "Scale",
         {1},
         false},
        {"d-pad left on a focused choice",
         false,
         [](const Page&) {
             return then(focus_row(0), {{pad(ImGuiNavInput_DpadLeft)}, {idle()}});
         },
         "Scale",
         {-1},
         false},
        {"left stick right on a focused choice",
         false,
         [](const Page&) {
             return then(focus_row(0), {{pad(ImGuiNavInput_LStickRight)}, {idle()}});
         },
         "Scale",
         {1},
         false},
        {"click a link",
         false,
         [&](const Page& p) {
             // x = 100 is in the left half, yet the result is 2: a link is activated as a whole
             // and has no step halves.
             return std::vector<Step>{{click_at(100, p.row_mid(2))}, {hover_at(100, p.row_mid(2))}};
         },
         "Mods",
         {2},
         false},
        {"click an info row",
         false,
         [&](const Page& p) {
             return std::vector<Step>{{click_at(100, p.row_mid(3))}, {hover_at(100, p.row_mid(3))}};
         },
         "Version",
         {},
         false},
        {"left, right and Enter on an info row",
         false,
         [](const Page&) {
             // The info row can take the focus, as focus_row(3) relies on, but none of the keys
             // gives a result. The idle frames make each key a press of its own.
             return then(focus_row(3),
                         {{key(kKeyLeft)}, {idle()}, {key(kKeyRight)}, {idle()}, {key(kKeyEnter)}, {idle()}});
         },
         "Version",
         {},
         false},
        {"click a disabled row",
         false,
         [&](const Page& p) {
             // On an enabled choice this point in the right half would give 1.
             return std::vector<Step>{{click_at(300, p.row_mid(4))}, {hover_at(300, p.row_mid(4))}};
         },
         "Locked",
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.unapplied = c.unapplied;
        // Sets top1, from which the scripts compute their click positions.
        page.frame(idle());
        const Outcome out = run(page, c.script(page));
        const auto it = out.results.find(c.row);
        // A row that never reacted has no entry in the map; it is compared as an empty list.
        const std::vector<int> got = it == out.results.end() ? std::vector<int>{} : it->second;
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(out.apply_requested, c.apply_requested);
        // No other row reacted.
        for (const auto& [label, r] : out.results)
            if (label != c.row) ADD_FAILURE() << label << " reacted";
    }
}

TEST(SettingsRows, HeldDpadRepeatsOnTheFocusedChoiceAndTheFocusStays) {
    Page page;
    run(page, focus_row(0));
    const ImGuiID scale = page.nav_id;
    // With no focus at all the id would be 0 throughout, and the equality checks below would prove
    // nothing.
    ASSERT_NE(scale, 0u);
    ASSERT_STREQ(page.layout.focus_label, "Scale");
    EXPECT_TRUE(page.layout.focus_adjustable);
    EXPECT_TRUE(page.layout.focus_choice);
    EXPECT_TRUE(page.first_card.nav_outline);
    int presses = 0;
    // Sixty frames are one second of the page's clock. A press without repeat would count 1, and a
    // reaction in every frame 60.
    for (int f = 0; f < 60; ++f) {
        page.frame(pad(ImGuiNavInput_DpadRight));
        if (page.results["Scale"] == 1) ++presses;
        ASSERT_EQ(page.nav_id, scale) << "frame " << f;
    }
    // A press, then repeats after the delay at the repeat rate: well above one, below 60.
    EXPECT_GT(presses, 5);
    EXPECT_LT(presses, 40);
    // A navigation move still pending from the held input would show up in these frames.
    page.frame(idle());
    page.frame(idle());
    EXPECT_EQ(page.nav_id, scale);
    EXPECT_NE(page.nav_id, page.side_id);
}

TEST(SettingsRows, HighlightFieldsFollowTheFocusedRow) {
    Page page;
    run(page, focus_row(3));
    EXPECT_STREQ(page.layout.focus_label, "Version");
    EXPECT_FALSE(page.layout.focus_adjustable);
    EXPECT_TRUE(page.first_card.nav_outline);
    // After keyboard navigation ImGui ignores hovering until the mouse moves, and both frames move
    // it. The highlight then follows the mouse, even to a disabled row, and the outline goes.
    run(page, {{hover_at(300, page.row_mid(4))}, {hover_at(301, page.row_mid(4))}});
    EXPECT_STREQ(page.layout.focus_label, "Locked");
    EXPECT_FALSE(page.layout.focus_adjustable);  // disabled
    EXPECT_FALSE(page.first_card.nav_outline);
    EXPECT_TRUE(page.disabled_colour_drawn);
}

TEST(SettingsRows, ToggleRowKeysActivationAndAnimation) {
    Page page;
    // Set before the first frame, so the animation has to start at rest on 1. Had it started at 0,
    // the 11 frames of focus_row(1) would have brought it to about 0.99, which the exact check
    // below rejects.
    page.bloom = true;
    run(page, focus_row(1));
    ASSERT_STREQ(page.layout.focus_label, "Bloom");
    EXPECT_FLOAT_EQ(page.bloom_anim, 1.0f);
    page.frame(key(kKeyRight));  // already on: nothing changes
    EXPECT_FALSE(page.bloom_changed);
    EXPECT_TRUE(page.bloom);
    page.frame(idle());
    page.frame(key(kKeyLeft));
    EXPECT_TRUE(page.bloom_changed);
    EXPECT_FALSE(page.bloom);
    page.frame(idle());
    page.frame(key(kKeyEnter));  // activation flips
    EXPECT_TRUE(page.bloom_changed);
    EXPECT_TRUE(page.bloom);

    // Switched on from rest at 0: a third of the way in the first frame at 60 per second.
    Page fresh;
    fresh.frame(idle());
    EXPECT_FLOAT_EQ(fresh.bloom_anim, 0.0f);
    fresh.frame(click_at(100, fresh.row_mid(1)));
    // The toggle flips in this frame, when the button is released; the animation takes its first
    // step in the next one.
    fresh.frame(hover_at(100, fresh.row_mid(1)));
    ASSERT_TRUE(fresh.bloom_changed);
    fresh.frame(hover_at(100, fresh.row_mid(1)));
    EXPECT_NEAR(fresh.bloom_anim, 1.0f / 3.0f, 1e-5);
    fresh.frame(idle());
    // Each frame closes a third of what is left: 0, then 1/3, then 1/3 + 2/9 = 5/9.
    EXPECT_NEAR(fresh.bloom_anim, 1.0f / 3.0f + (2.0f / 3.0f) / 3.0f, 1e-5);
    // After 32 steps in all, (2/3)^32 or about 0.000002 is left, far inside the tolerance.
    for (int i = 0; i < 30; ++i) fresh.frame(idle());
    EXPECT_NEAR(fresh.bloom_anim, 1.0f, 1e-3);
}

// Pixel probes: separators, card and highlight corners, focus outline.
class RowPixels : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(gpu.validation_errors(), 0u); }
    // The same size as the page's DisplaySize, so GUI coordinates are pixel coordinates.
    GuiOffscreen gpu{uint32_t(kW), uint32_t(kH), false};
};

constexpr Rgba kBackground{0, 0, 0, 255};
// Card (39, 34, 27) under warm white at alpha 20 and at alpha 14.
constexpr Rgba kCard{39, 34, 27, 255};
// The alpha 20 case: for red, 39 + (255 - 39) * 20 / 255 rounds to 56.
constexpr Rgba kSeparator{56, 50, 41, 255};
// The alpha 14 case: for red, 39 + 216 * 14 / 255 rounds to 51. That is 5 from the separator's 56,
// so a tolerance of 3 tells the two apart.
constexpr Rgba kHighlight{51, 45, 36, 255};

TEST_F(RowPixels, SeparatorsCornersAndOutline) {
    Page page;
    ASSERT_TRUE(gpu.renderer.upload_font_atlas());
    page.frame(idle());
    page.frame(idle());
    std::vector<uint8_t> px = gpu.draw(page.frame(idle()));
    // The first and last pixel columns inside the card, 20 and 379.
    const int left = int(kX), right = int(kX + kRowW) - 1;
    const int t1 = int(page.top1), b1 = int(page.bottom1), t2 = int(page.top2), b2 = int(page.bottom2);
    ASSERT_EQ(b1 - t1, 5 * int(kRowH));
    ASSERT_EQ(b2 - t2, int(kRowH));
    // Separators: four in the five-row card, none in the one-row card (column x = 200).
    auto separators = [&](int from, int to) {
        int n = 0;
        // Counts pixel lines, not separators, so the expected 4 also requires each separator to be
        // one pixel high.
        for (int y = from; y < to; ++y) n += near(gpu.at(px, 200, y), kSeparator, 3);
        return n;
    };
    EXPECT_EQ(separators(t1, b1), 4);
    EXPECT_EQ(separators(t2, b2), 0);
    // The first separator lies on the top pixel line of the second row, and t1 + 100 below is the
    // middle of the third row, away from any separator.
    EXPECT_TRUE(near(gpu.at(px, 200, t1 + int(kRowH)), kSeparator, 3)) << gpu.at(px, 200, t1 + int(kRowH));
    EXPECT_TRUE(near(gpu.at(px, 200, t1 + 100), kCard)) << gpu.at(px, 200, t1 + 100);
    // The card's corners are rounded; its edges are not.
    EXPECT_TRUE(near(gpu.at(px, left, t1), kBackground)) << gpu.at(px, left, t1);
    EXPECT_TRUE(near(gpu.at(px, right, b1 - 1), kBackground));
    EXPECT_TRUE(near(gpu.at(px, left, t1 + 100), kCard));

    struct Probe {
        const char* name;
        std::vector<Step> script;
        // The bottom is exclusive: the row's last pixel line is bottom - 1.
        int top, bottom;  // the highlighted row
        bool round_top, round_bottom, outline;
    };
    const std::vector<Probe> probes = {
        {"first row hovered",
         {{hover_at(200, page.row_mid(0))}, {hover_at(201, page.row_mid(0))}},
         t1,
         t1 + 40,
         true,
         false,
         false},
        {"last row hovered",
         {{hover_at(200, page.row_mid(4))}, {hover_at(201, page.row_mid(4))}},
         b1 - 40,
         b1,
         false,
         true,
         false},
        {"middle row focused", then(focus_row(2), {{idle()}}), t1 + 80, t1 + 120, false, false, true},
        {"first row focused", then(focus_row(0), {{idle()}}), t1, t1 + 40, true, false, true},
        {"single row hovered",
         {{hover_at(200, float(t2) + 20)}, {hover_at(201, float(t2) + 20)}},
         t2,
         b2,
         true,
         true,
         false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        Page scripted;
        scripted.frame(idle());
        run(scripted, p.script);
        // One more frame with the same input: the drawn frame.
        px = gpu.draw(scripted.frame(p.script.back().input));
        if (std::string(p.name) == "middle row focused") gpu.save(px, "settings-rows");
        // Three pixels down is below the outline, which is probed at one pixel.
        const Rgba fill = gpu.at(px, 300, p.top + 3);
        EXPECT_TRUE(near(fill, kHighlight, 3)) << fill;
        const Rgba top_corner = gpu.at(px, left, p.top);
        const Rgba bottom_corner = gpu.at(px, left, p.bottom - 1);
        // Compared with the expected flag both ways, so a corner that is rounded where it should
        // be square fails too.
        EXPECT_EQ(near(top_corner, kBackground, 3), p.round_top) << top_corner;
        EXPECT_EQ(near(bottom_corner, kBackground, 3), p.round_bottom) << bottom_corner;
        if (!p.round_top && !p.outline) {
            EXPECT_TRUE(near(top_corner, kHighlight, 3)) << top_corner;
        }
        // The outline: accent along the edge, 1 pixel in; on a middle row its 6-pixel corners
        // leave the fill's square corner showing.
        const Rgba edge = gpu.at(px, 300, p.top + 1);
        // The wide tolerance leaves room for a blended line; the plain highlight is still far off,
        // with a red of 51 against 236.
        EXPECT_EQ(near(edge, {236, 178, 84, 255}, 40), p.outline) << edge;
        if (p.outline && !p.round_top) {
            EXPECT_TRUE(near(gpu.at(px, left, p.top), kHighlight, 3)) << gpu.at(px, left, p.top);
            EXPECT_TRUE(near(gpu.at(px, left + 1, p.top + 1), kHighlight, 12))
                << gpu.at(px, left + 1, p.top + 1);
        }
    }
}

}  // namespace
