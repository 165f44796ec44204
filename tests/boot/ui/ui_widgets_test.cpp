// The shared widgets and helpers: toast fade and placement, keys, badges and the arrow
// glyph drawn on lavapipe (picture saved for a look), fonts from the DejaVu package or
// the default font, the file dialog's queue and its zenity runner (faked on PATH), the
// settings and path-list comparisons, the draw snapshot's release.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <thread>

#include "boot/settings.h"
#include "boot/ui/file_dialog.h"
#include "boot/ui/palette.h"
#include "boot/ui/ui_fonts.h"
#include "boot/ui/ui_helpers.h"
#include "boot/ui/widgets.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/gui_offscreen.h"

using namespace tnrx::boot::ui;

namespace {

// The fade is the time left divided by half a second and held between 0 and 1. With 250'000'000 ns
// left it is 0.5 and with 100'000'000 ns left it is 0.2. The last case, a second past the end,
// checks that the result stops at 0 and does not turn negative.
TEST(Toast, FullUntilHalfASecondBeforeTheEndThenLinearToZero) {
    const int64_t until = 10'000'000'000;
    struct Case {
        int64_t now;
        float fade;
    } cases[] = {{0, 1.0f},
                 {until - 2'000'000'000, 1.0f},
                 {until - 500'000'000, 1.0f},
                 {until - 250'000'000, 0.5f},
                 {until - 100'000'000, 0.2f},
                 {until, 0.0f},
                 {until + 1'000'000'000, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(toast_fade(c.now, until), c.fade, 1e-6) << c.now;
}

// Owns one Dear ImGui context and makes it current for as long as the object lives. The font
// pointers belong to that context's atlas, so they must not be used after the destructor has run.
struct Gui {
    ImGuiContext* context;
    UiFonts fonts;
    explicit Gui(float w, float h, const char* font_file = kUiFontPath) {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGui::GetIO().DisplaySize = ImVec2(w, h);
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        // With no ini name Dear ImGui neither reads nor writes window positions on disk, so one
        // run cannot change the layout of the next.
        ImGui::GetIO().IniFilename = nullptr;
        fonts = load_ui_fonts(ImGui::GetIO(), 1.0f, font_file);
    }
    ~Gui() { ImGui::DestroyContext(context); }
};

// The scale of 1.5 turns the base sizes 20, 30 and 16 into 30, 45 and 24. The sizes must hold for
// the fallback font too, so a layout does not depend on which font was found.
TEST(UiFonts, DejaVuAtTheScaledSizesOrTheDefaultFontAtTheSameSizes) {
    struct stat st {};
    // Without the package the first case would also end in the default font and fail further down
    // on the font's name. Stopping here gives the real reason.
    ASSERT_EQ(stat(kUiFontPath, &st), 0) << "fonts-dejavu-core is a build dependency";
    for (const char* file : {kUiFontPath, "/nonexistent/font.ttf", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(file ? file : "null");
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        const UiFonts fonts = load_ui_fonts(ImGui::GetIO(), 1.5f, file);
        ASSERT_NE(fonts.font_text, nullptr);
        ASSERT_NE(fonts.font_menu, nullptr);
        ASSERT_NE(fonts.font_small, nullptr);
        unsigned char* px;
        int w, h;
        // Asking for the pixels builds the atlas if that has not been done yet. A font's size is
        // filled in by the build, so this call comes before the size checks.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        EXPECT_FLOAT_EQ(fonts.font_text->FontSize, 30.0f);
        EXPECT_FLOAT_EQ(fonts.font_menu->FontSize, 45.0f);
        EXPECT_FLOAT_EQ(fonts.font_small->FontSize, 24.0f);
        const bool dejavu = std::string(fonts.font_text->GetDebugName()).find("DejaVu") != std::string::npos;
        // This compares addresses, not text. It works because the loop hands on the very pointer
        // kUiFontPath gives, so only the first case expects DejaVu.
        EXPECT_EQ(dejavu, file == kUiFontPath);
        ImGui::DestroyContext(context);
    }
}

// A font file the atlas cannot load falls back to the default font instead of ending the process.
TEST(UiFonts, AnEmptyOrNonFontFileGivesTheDefaultFont) {
    TempFolder dir;
    dir.write("empty.ttf", "");
    dir.write("text.ttf", "this is not a font file, only some text\n");
    for (const char* name : {"empty.ttf", "text.ttf"}) {
        SCOPED_TRACE(name);
        const std::string file = (dir / name).string();
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        const UiFonts fonts = load_ui_fonts(ImGui::GetIO(), 1.0f, file.c_str());
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        EXPECT_NE(px, nullptr);
        EXPECT_FLOAT_EQ(fonts.font_text->FontSize, 20.0f);
        EXPECT_FLOAT_EQ(fonts.font_small->FontSize, 16.0f);
        EXPECT_EQ(std::string(fonts.font_text->GetDebugName()).find("DejaVu"), std::string::npos);
        ImGui::DestroyContext(context);
    }
}

// Gives each test its own 640 by 240 target. TearDown runs after the test body's locals are gone
// but while gpu still exists, so the count of validation errors covers everything the body drew.
class WidgetPixels : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(gpu.validation_errors(), 0u); }
    GuiOffscreen gpu{640, 240, false};
};

TEST_F(WidgetPixels, ToastKeysBadgeAndArrowLandWhereTheyArePlaced) {
    Gui gui(640, 240);
    // The fixture's gpu exists before this context does, so the font atlas can only be uploaded
    // once Gui has loaded its fonts, and it has to be there before gpu.draw.
    ASSERT_TRUE(gpu.renderer.upload_font_atlas());
    const int64_t until = 5'000'000'000;
    const std::string text = "Saved 100% of %s";  // drawn as text, never as a format
    bool pressed = false;
    ImDrawData* data = nullptr;
    // Three frames make one click: the mouse rests on the key, goes down in frame 1 and is up
    // again in frame 2. Hovering relies on the window known from the frame before, hence the first
    // frame without a press. The last frame is the one drawn, so the key appears hovered and not
    // held.
    for (int frame = 0; frame < 3; ++frame) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(200, 150);  // over the second key
        io.MouseDown[0] = frame == 1;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 240));
        ImGui::Begin("keys", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        key_button("k1", "Q", ImVec2(20, 130), 80, 60, gui.fonts.font_text);
        pressed |= key_button("k2", "W", ImVec2(160, 130), 80, 60, gui.fonts.font_text);
        key_badge(ImGui::GetWindowDrawList(), gui.fonts.font_small, ImVec2(20, 130), 80, "A", 1.0f);
        arrow_glyph(ImGui::GetWindowDrawList(), ImVec2(320, 160), 20, 1, kAccent);
        arrow_glyph(ImGui::GetWindowDrawList(), ImVec2(400, 160), 20, -1, kAccent);
        ImGui::End();
        draw_toast(gui.fonts.font_small, text, 0, until, 640, 1.0f);
        ImGui::Render();
        // Draw data stays valid only until the next NewFrame, so after the loop the pointer refers
        // to the last frame's output.
        data = ImGui::GetDrawData();
    }
    EXPECT_TRUE(pressed);
    const std::vector<uint8_t> px = gpu.draw(data);
    gpu.save(px, "launcher-widgets");

    // Toast: right edge 30 from the display's right, top 30; the accent bar on its left.
    const ImVec2 size = gui.fonts.font_small->CalcTextSizeA(16, FLT_MAX, 320, text.c_str());
    // Across, 64 is the outer margin of 30 plus 34 inside the box; down, 58 is the top margin of
    // 30 plus 28 inside. A text 150 wide and 16 high would give a left edge of 426 and a bottom of
    // 74.
    const int box_left = int(640 - size.x - 64), box_bottom = int(size.y + 58);
    // Its fill (20, 16, 12) at alpha 225 over black.
    EXPECT_TRUE(near(gpu.at(px, 640 - 32, 40), {18, 14, 11, 255}, 2)) << gpu.at(px, 640 - 32, 40);
    // The box ends at x 610, so x 615 lies in the margin and must still be background.
    EXPECT_TRUE(near(gpu.at(px, 640 - 25, 40), {0, 0, 0, 255})) << gpu.at(px, 640 - 25, 40);
    EXPECT_TRUE(near(gpu.at(px, box_left + 2, 40), {240, 170, 60, 255}, 3)) << gpu.at(px, box_left + 2, 40);
    EXPECT_TRUE(near(gpu.at(px, box_left + 2, box_bottom + 3), {0, 0, 0, 255}));
    // Keys: the hovered one amber (236, 178, 84, 70) over black, the other faint white.
    EXPECT_TRUE(near(gpu.at(px, 230, 180), {65, 49, 23, 255}, 3)) << gpu.at(px, 230, 180);
    // Both points lie near the keys' lower right corners, clear of the letters. For the hovered
    // key, 236 at alpha 70 over black gives 236 * 70 / 255, about 65.
    EXPECT_TRUE(near(gpu.at(px, 90, 180), {14, 14, 14, 255}, 3)) << gpu.at(px, 90, 180);
    // Badge: a pill in the first key's top-right corner, 4 in from its edges.
    EXPECT_TRUE(near(gpu.at(px, 20 + 80 - 6, 130 + 10), {212, 160, 76, 255}, 4)) << gpu.at(px, 94, 140);
    // Arrows: the right-pointing tip at x 340, its base at x 308; the left one mirrored.
    EXPECT_TRUE(near(gpu.at(px, 312, 160), {236, 178, 84, 255})) << gpu.at(px, 312, 160);
    EXPECT_TRUE(near(gpu.at(px, 342, 160), {0, 0, 0, 255}));
    // The left arrow is centred on x 400, so its tip is at 380 and its base at 412. Pixel 410 is
    // just inside the base and 378 just beyond the tip.
    EXPECT_TRUE(near(gpu.at(px, 410, 160), {236, 178, 84, 255})) << gpu.at(px, 410, 160);
    EXPECT_TRUE(near(gpu.at(px, 378, 160), {0, 0, 0, 255}));
}

// The two directions are mirror images, also along their smoothed slanted edges.
TEST_F(WidgetPixels, ArrowGlyphsOfBothDirectionsAreMirrorImages) {
    Gui gui(640, 240);
    ASSERT_TRUE(gpu.renderer.upload_font_atlas());
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 240));
    ImGui::Begin("arrows", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    arrow_glyph(ImGui::GetWindowDrawList(), ImVec2(320, 120), 40, 1, kAccent);
    arrow_glyph(ImGui::GetWindowDrawList(), ImVec2(480, 120), 40, -1, kAccent);
    ImGui::End();
    ImGui::Render();
    const std::vector<uint8_t> px = gpu.draw(ImGui::GetDrawData());
    gpu.save(px, "arrow-glyphs");
    // Pixel 320 + d mirrors to 479 - d about the two centres.
    int partial = 0;
    // The ranges reach past the shape on every side: at size 40 the right arrow runs from d -24 to
    // d 40. The mirror uses 479 and not 480 because a pixel's centre lies half a pixel to the
    // right of its number: 320 is centred at 320.5, half a pixel right of one centre, and 479 at
    // 479.5, half a pixel left of the other.
    for (int y = 70; y < 170; ++y)
        for (int d = -30; d <= 45; ++d) {
            const Rgba right = gpu.at(px, 320 + d, y), left = gpu.at(px, 479 - d, y);
            ASSERT_TRUE(near(right, left, 3))
                << "at d " << d << " y " << y << ": " << right << " vs " << left;
            // Full cover gives red 236 and the background 0, so values between 11 and 225 are
            // partly covered edge pixels.
            if (right.r > 10 && right.r < 226) ++partial;
        }
    EXPECT_GT(partial, 40);  // the slanted edges are smoothed, not stair-stepped
}

// Covers the three shapes of answer: a list ended by a null, a list with nothing before the null,
// and no list at all. The last two add nothing and leave the two paths queued earlier in place.
TEST(FileDialog, CallbackQueuesChosenPathsAndAlwaysClearsTheOpenFlag) {
    PathQueue queue;
    queue.dialog_open = true;
    const char* chosen[] = {"/games/a.wua", "/games/ü b.wua", nullptr};
    on_file_dialog(&queue, chosen, 0);
    EXPECT_FALSE(queue.dialog_open);
    ASSERT_EQ(queue.chosen_paths.size(), 2u);
    EXPECT_EQ(queue.chosen_paths[1], std::filesystem::path(u8"/games/ü b.wua"));
    queue.dialog_open = true;
    const char* cancelled[] = {nullptr};
    on_file_dialog(&queue, cancelled, 1);
    EXPECT_FALSE(queue.dialog_open);
    queue.dialog_open = true;
    on_file_dialog(&queue, nullptr, -1);
    EXPECT_FALSE(queue.dialog_open);
    EXPECT_EQ(queue.chosen_paths.size(), 2u);
}

// A fake zenity on PATH: prints its arguments to a file, then answers as told.
class FakeZenity : public ::testing::Test {
protected:
    // Puts the fake first on PATH, ahead of a real zenity. The script writes one argument per line
    // before it runs body, and body decides the output and the exit status. Each call saves the
    // current PATH anew, so TearDown must run before a second call, or the fake's folder would be
    // saved as part of the original. TearDown restores what was saved here, so each test of this
    // fixture has to call install.
    void install(const std::string& body) {
        dir.write("bin/zenity",
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + (dir / "args").string() + "\n" + body);
        std::filesystem::permissions(dir / "bin/zenity", std::filesystem::perms::owner_all);
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir / "bin").string() + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path.c_str(), 1); }
    // Shows the dialog and waits for its callback.
    void show_and_wait() {
        {
            std::lock_guard lock(queue.path_mutex);
            // Set before the dialog starts. Set afterwards, it could overwrite the callback's
            // clearing of the flag, and the loop below would wait in vain.
            queue.dialog_open = true;
        }
        ZenityFileDialog dialog;
        ASSERT_TRUE(dialog.show_open_file(on_file_dialog, &queue, kGameFilters));
        // At most 500 waits of 10 ms, about five seconds. The lock is let go before each sleep so
        // that path_mutex is free for other threads meanwhile.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(queue.path_mutex);
                if (!queue.dialog_open) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the callback did not run";
    }
    TempFolder dir;
    std::string saved_path;
    PathQueue queue;
};

TEST_F(FakeZenity, AChosenFileIsQueuedWithTheTwoFilters) {
    install("echo '/games/My Game.wua'\nexit 0\n");
    ASSERT_TRUE(ZenityFileDialog::available());
    show_and_wait();
    ASSERT_EQ(queue.chosen_paths.size(), 1u);
    EXPECT_EQ(queue.chosen_paths[0], std::filesystem::path("/games/My Game.wua"));
    std::ifstream args(dir / "args");
    const std::string all((std::istreambuf_iterator<char>(args)), std::istreambuf_iterator<char>());
    // Each argument stands on its own line in the file, so the newline in the search text proves
    // the argument ends there and has nothing after it.
    EXPECT_NE(all.find("--file-selection\n"), std::string::npos);
    EXPECT_NE(all.find("--file-filter=Console archive (*.wua) | *.wua\n"), std::string::npos);
    EXPECT_NE(all.find("--file-filter=All files | *\n"), std::string::npos);
}

// zenity's desktop warnings stay off the terminal unless the dialog itself failed.
TEST_F(FakeZenity, CancelAndFailureQueueNothingAndOnlyAFailureShowsZenitysLines) {
    // An exit status of 0 with no path printed and a status of 1 both count as no choice. Status 5
    // and a death by signal, where the script kills its own shell, count as failures.
    const struct {
        const char* body;
        bool shown;
    } cases[] = {{"exit 0\n", false}, {"exit 1\n", false}, {"exit 5\n", true}, {"kill -9 $$\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        install(std::string("echo '(zenity:1): dconf-WARNING **: unable to open display' >&2\n") + c.body);
        // Capturing starts before the dialog does, so that nothing written to stderr while it runs
        // is missed.
        testing::internal::CaptureStderr();
        show_and_wait();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(queue.chosen_paths.empty());
        EXPECT_EQ(said, c.shown ? "(zenity:1): dconf-WARNING **: unable to open display\n" : "");
        // Restores PATH before the next case's install saves it again. The test framework calls
        // TearDown once more at the end, which sets the same value.
        TearDown();
    }
}

TEST(FileDialog, WithoutZenityNoDialogIsShown) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    TempFolder empty;
    // PATH names only an empty folder, so even an installed zenity cannot be found. The checks up
    // to the restoring line are EXPECTs, which do not return early, so PATH is put back even if
    // one fails.
    setenv("PATH", empty.path().c_str(), 1);
    EXPECT_FALSE(ZenityFileDialog::available());
    ZenityFileDialog dialog;
    PathQueue queue;
    EXPECT_FALSE(dialog.show_open_file(on_file_dialog, &queue, kGameFilters));
    setenv("PATH", saved.c_str(), 1);
}

TEST(Comparisons, SettingsWithNanScaleNeverEqualAndPathListsInOrder) {
    tnrx::boot::Settings a, b;
    EXPECT_TRUE(a == b);
    b.vsync = !b.vsync;
    EXPECT_FALSE(a == b);
    // Takes back the vsync difference, so the next comparison fails on look alone.
    b = a;
    b.look = tnrx::boot::Look::ulv;
    EXPECT_FALSE(a == b);
    // NaN is unequal to itself, so even an exact copy, or the object compared with itself, counts
    // as different. Code that compares settings to detect a change will see one each time while
    // the scale is NaN.
    a.render_scale = std::numeric_limits<float>::quiet_NaN();
    b = a;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == a);

    using P = std::vector<std::filesystem::path>;
    // The comparison goes by position, length and letter case: the same paths in another order, a
    // list that is only the start of the other, and /a/B against /a/b all differ.
    EXPECT_TRUE(same_paths(P{"/a", "/b"}, P{"/a", "/b"}));
    EXPECT_FALSE(same_paths(P{"/a", "/b"}, P{"/b", "/a"}));
    EXPECT_FALSE(same_paths(P{"/a"}, P{"/a", "/b"}));
    EXPECT_TRUE(same_paths(P{}, P{}));
    EXPECT_FALSE(same_paths(P{"/a/b"}, P{"/a/B"}));
}

TEST(DrawSnapshot, ACopiedRecordIsReleasedWithTheGuiAllocator) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGui::GetIO().DisplaySize = ImVec2(100, 100);
    ImGui::GetIO().Fonts->AddFontDefault();
    unsigned char* px;
    int w, h;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(1, 1), ImVec2(5, 5), kAccent);
    ImGui::Render();
    const ImDrawData* src = ImGui::GetDrawData();
    // Builds the snapshot with the ownership free_draw_snapshot has to undo: the record comes from
    // new, the array of pointers from Dear ImGui's allocator, and each list is a clone. The array
    // must be replaced, as the copied record still points at the context's own lists.
    auto* copy = new ImDrawData(*src);
    copy->CmdLists =
        static_cast<ImDrawList**>(ImGui::MemAlloc(sizeof(ImDrawList*) * size_t(src->CmdListsCount)));
    for (int i = 0; i < src->CmdListsCount; ++i) copy->CmdLists[i] = src->CmdLists[i]->CloneOutput();
    // Counted after cloning, so the drop checked below can only come from the release. The counter
    // covers Dear ImGui's allocator and not plain new.
    const int allocations = ImGui::GetIO().MetricsActiveAllocations;
    free_draw_snapshot(copy);
    EXPECT_LT(ImGui::GetIO().MetricsActiveAllocations, allocations);
    free_draw_snapshot(nullptr);
    ImGui::DestroyContext(context);
}

}  // namespace
