// The software keyboard over the headless text entry (answered from TNRX_TEXT_INPUT),
// the receiver buffer and call, the guest records it fills, and the error viewer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/text_entry.h"
#include "os/swkbd/swkbd.h"
#include "os/swkbd/swkbd_state.h"
#include "runtime/ops/ops_memory.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;

// Calls the keyboard functions by their exported names on fresh guest contexts and checks what
// they leave in r3, in big-endian guest memory, on stdout and in the host text entry. An appear
// call opens the entry and the headless answer is taken during that same call; a later SwkbdCalc
// copies the text to the receiver's buffer and runs the receiver's change function. The argument
// record, buffer and receiver sit at fixed scratch addresses shared by the tests, so each test
// fills what it uses. The fixture renews the keyboard state first, which makes every test start
// with a keyboard that was never created.
constexpr uint32_t kArg = kScratch + 0x1000;       // argument records
constexpr uint32_t kBuffer = kScratch + 0x2000;    // the receiver's string buffer
constexpr uint32_t kReceiver = kScratch + 0x3000;  // receiver object, its table after it
constexpr uint32_t kText = kScratch + 0x4000;      // initial texts
constexpr uint32_t kImage = kScratch + 0x10000;

std::string sw(const char* name) { return std::string("swkbd.") + name; }

// Registers other than r1 and r3 start at zero. The result is whatever r3 holds afterwards, so for
// a function that sets no result it is only the value passed in.
uint32_t call(const std::string& name, uint32_t r3 = 0, uint32_t r1 = kStacks + 0x9000) {
    GuestContext ctx{};
    ctx.r[1] = r1;
    ctx.r[3] = r3;
    call_hle(name.c_str(), ctx);
    return ctx.r[3];
}

const std::string kCreate = sw("SwkbdCreate__3RplFPUcQ3_2nn5swkbd10RegionTypeUiP8FSClient");
const std::string kAppearForm = sw("SwkbdAppearInputForm__3RplFRCQ3_2nn5swkbd9AppearArg");
const std::string kAppearKeyboard = sw("SwkbdAppearKeyboard__3RplFRCQ3_2nn5swkbd11KeyboardArg");
const std::string kSetReceiver = sw("SwkbdSetReceiver__3RplFRCQ3_2nn5swkbd11ReceiverArg");
const std::string kCalc = sw("SwkbdCalc__3RplFRCQ3_2nn5swkbd14ControllerInfo");
const std::string kDisappear = sw("SwkbdDisappearKeyboard__3RplFv");
const std::string kIsOk = sw("SwkbdIsDecideOkButton__3RplFPb");
const std::string kState = sw("SwkbdGetStateKeyboard__3RplFv");
const std::string kFormString = sw("SwkbdGetInputFormString__3RplFv");
const std::string kLearnDic = sw("SwkbdInitLearnDic__3RplFPv");

// Registers as the change function saw them; change_word0 is read from guest memory during the
// call, because the record behind r4 may be reused later.
struct ReceiverCall {
    uint32_t r1, r3, r4, change_word0;
};
std::vector<ReceiverCall> receiver_calls;
void on_change(GuestContext* ctx, uint8_t*) {
    receiver_calls.push_back({ctx->r[1], ctx->r[3], ctx->r[4], get_be32(ctx->r[4])});
}

// A receiver object whose table has the change function at offset 12.
void put_receiver_object() {
    // Static, so one thunk serves all tests. The object's first word points to its table at
    // kReceiver + 0x10, which puts the function word at kReceiver + 0x1C.
    static const uint32_t fn = make_guest_thunk(on_change);
    put_be32(kReceiver, kReceiver + 0x10);
    put_be32(kReceiver + 0x10 + 12, fn);
}

// Object, buffer and length lie at 0xA8, 0xAC and 0xB0 here, while SwkbdSetReceiver takes the same
// three words from the start of its record. The record is cleared first because other tests leave
// fields in it.
void put_keyboard_arg(uint32_t buffer_length) {
    std::memset(gmem() + kArg, 0, 0x100);
    put_be32(kArg + 0xA8, kReceiver);
    put_be32(kArg + 0xAC, kBuffer);
    put_be32(kArg + 0xB0, buffer_length);
}

std::string appear_keyboard(uint32_t buffer_length) {
    put_keyboard_arg(buffer_length);
    testing::internal::CaptureStdout();
    // An EXPECT rather than an ASSERT: the ASSERT macros return without a value and do not compile
    // in a function that returns a string.
    EXPECT_EQ(call(kAppearKeyboard, kArg), 1u);
    return testing::internal::GetCapturedStdout();
}

class Swkbd : public ::testing::Test {
protected:
    void SetUp() override {
        guest_env();
        tnrx::os::swkbd_module.renew();
        static bool registered = [] {
            tnrx::os::register_erreula_swkbd();
            return true;
        }();
        (void)registered;
        receiver_calls.clear();
        // The last argument overwrites an existing value, so an empty or long text set by an
        // earlier test does not carry over.
        setenv("TNRX_TEXT_INPUT", "Zed", 1);
        put_receiver_object();
    }
};

// A fresh keyboard record: the keyboard was never created.
TEST_F(Swkbd, BeforeCreateTheInputFormStringGetsItsOwnBufferAndTheDictionaryIsRefused) {
    // The filler shows that a refused dictionary call leaves the image untouched.
    std::memset(gmem() + kImage, 0xAB, 16);
    EXPECT_EQ(call(kLearnDic, kImage), 0u);
    EXPECT_EQ(gmem()[kImage], 0xAB);
    // A buffer length of 0 sets no limit, so all three letters of "Zed" arrive below; a length of
    // 3 would leave "Ze".
    appear_keyboard(0);
    const uint32_t buffer = call(kFormString);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(get_be32(buffer), 0x005A0065u);      // "Ze"
    EXPECT_EQ(get_be32(buffer + 4), 0x00640000u);  // "d" and the zero unit
    // The address stays the same from call to call, so a guest may keep it.
    EXPECT_EQ(call(kFormString), buffer);
    call(kDisappear);
}

TEST_F(Swkbd, HeadlessEntryReachesTheReceiverBufferOnce) {
    testing::internal::CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(call(kCreate), 1u);
    // Creation has to take at least a second; the steady clock keeps a change of the host's time
    // out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "swkbd: created\n");

    std::memset(gmem() + kBuffer, 0xEE, 16);
    // The length counts the closing zero unit: 3 leaves room for 2 characters, so "Zed" becomes
    // "Ze". The text entry line comes first because the entry is answered before the keyboard
    // reports itself open.
    EXPECT_EQ(appear_keyboard(3),
              "input: text entry -> \"Ze\"\n"
              "swkbd: keyboard opened (buffer 3 characters)\n");
    EXPECT_EQ(tnrx::input::text_entry_max_length(), 2u);
    EXPECT_EQ(call(kState), 2u);
    EXPECT_EQ(call(kIsOk), 1u);
    // A stack pointer unlike the default, and an odd one, shows below that the receiver call gets
    // exactly the caller's r1.
    call(kCalc, 0, kStacks + 0x9123);
    // Big-endian 16-bit units: 0x005A, 0x0065 and the zero unit. They fill 6 bytes, so the byte at
    // offset 6 must keep its filler.
    const uint8_t expected[] = {0x00, 0x5A, 0x00, 0x65, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(gmem() + kBuffer, expected, 6), 0);
    EXPECT_EQ(gmem()[kBuffer + 6], 0xEE);
    ASSERT_EQ(receiver_calls.size(), 1u);
    EXPECT_EQ(receiver_calls[0].r1, kStacks + 0x9123u);  // the caller's own stack
    EXPECT_EQ(receiver_calls[0].r3, kReceiver);
    EXPECT_NE(receiver_calls[0].r4, 0u);
    EXPECT_EQ(receiver_calls[0].change_word0, 0u);
    // Unchanged counter: nothing written, nothing called.
    std::memset(gmem() + kBuffer, 0xEE, 16);
    call(kCalc);
    EXPECT_EQ(gmem()[kBuffer], 0xEE);
    EXPECT_EQ(receiver_calls.size(), 1u);
    // After closing, the decision is no longer reported.
    call(kDisappear);
    EXPECT_EQ(call(kState), 0u);
    EXPECT_EQ(call(kIsOk), 0u);
    EXPECT_FALSE(tnrx::input::text_entry_state().active);
}

TEST_F(Swkbd, LimitsOfTheInputFormAndTheKeyboard) {
    struct Case {
        uint32_t max;
        size_t expected;
    };
    // Zero and anything above 4095 become 4095, and values between pass unchanged. The cases take
    // both sides of the upper limit and the smallest length.
    for (const Case c : {Case{0, 4095}, Case{5000, 4095}, Case{4095, 4095}, Case{20, 20}, Case{1, 1}}) {
        std::memset(gmem() + kArg, 0, 0x100);
        put_be32(kArg + 0xD0, c.max);
        testing::internal::CaptureStdout();
        EXPECT_EQ(call(kAppearForm, kArg), 1u);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("swkbd: input form opened (max " + std::to_string(c.expected) + " characters)\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(tnrx::input::text_entry_max_length(), c.expected);
    }
    // The keyboard's limit is the buffer length less one for the zero unit, so 16 gives 15; a
    // length of 0 stays 0 instead of wrapping to a huge number.
    appear_keyboard(0);
    EXPECT_EQ(tnrx::input::text_entry_max_length(), 0u);
    appear_keyboard(16);
    EXPECT_EQ(tnrx::input::text_entry_max_length(), 15u);
    call(kDisappear);
}

TEST_F(Swkbd, TheInitialTextOfTheInputFormIsCutToItsMaximum) {
    // Headless, the entry takes TNRX_TEXT_INPUT in the end; an empty value is a text too.
    setenv("TNRX_TEXT_INPUT", "", 1);
    // Thirty units, a to z and then a to d, take 60 bytes, so the closing zero goes at offset 60.
    // The text is longer than the maximum of 20 set below.
    for (uint32_t i = 0; i < 30; ++i) tnrx::ops::store_u16(gmem(), kText + i * 2, uint16_t('a' + i % 26));
    tnrx::ops::store_u16(gmem(), kText + 60, 0);
    std::memset(gmem() + kArg, 0, 0x100);
    // The form record holds the address of the initial text at 0xC8 and the maximum length at
    // 0xD0.
    put_be32(kArg + 0xC8, kText);
    put_be32(kArg + 0xD0, 20);
    testing::internal::CaptureStdout();
    call(kAppearForm, kArg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input: text entry -> \"\"\nswkbd: input form opened (max 20 characters)\n");
    // An empty answer still confirms the entry; it is not taken for a missing one.
    EXPECT_TRUE(tnrx::input::text_entry_state().confirmed);
    call(kDisappear);
}

TEST_F(Swkbd, ALongTextIsCutToTheReceiverBuffer) {
    // Longer than the 15 characters the receiver has room for, yet far below the form's default
    // maximum of 4095.
    const std::string forty(40, 'q');
    setenv("TNRX_TEXT_INPUT", forty.c_str(), 1);
    std::memset(gmem() + kArg, 0, 0x100);
    put_be32(kArg, kReceiver);
    put_be32(kArg + 4, kBuffer);
    put_be32(kArg + 8, 16);
    EXPECT_EQ(call(kSetReceiver, kArg), 0u);
    std::memset(gmem() + kArg, 0, 0x100);  // the input form keeps the receiver set before
    std::memset(gmem() + kBuffer, 0xEE, 64);
    testing::internal::CaptureStdout();
    call(kAppearForm, kArg);
    testing::internal::GetCapturedStdout();
    call(kCalc);
    // A length of 16 units takes 15 letters in bytes 0 to 29 and the zero unit at 30; byte 32 is
    // the first one past the buffer.
    for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(tnrx::ops::load_u16(gmem(), kBuffer + i * 2), 'q') << i;
    EXPECT_EQ(tnrx::ops::load_u16(gmem(), kBuffer + 30), 0);
    EXPECT_EQ(gmem()[kBuffer + 32], 0xEE);
    EXPECT_EQ(receiver_calls.size(), 1u);
    // Destroying takes the state back to 0 without a separate disappear call.
    call(sw("SwkbdDestroy__3RplFv"));
    EXPECT_EQ(call(kState), 0u);
}

TEST_F(Swkbd, SubThreadWorkDrawStringInfoAndTheLearningDictionary) {
    testing::internal::CaptureStdout();
    call(kCreate);
    testing::internal::GetCapturedStdout();
    const std::string need = sw("SwkbdIsNeedCalcSubThreadFont__3RplFv");
    const std::string step = sw("SwkbdCalcSubThreadFont__3RplFv");
    // Creation leaves three font steps pending and each step uses up one, so the query answers 1
    // before each of them and 0 afterwards.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(call(need), 1u) << i;
        call(step);
    }
    EXPECT_EQ(call(need), 0u);
    // With nothing pending a step does not wait: 200 steps that each waited 5 ms could not
    // end within a second, while a loaded machine delays the calls by far less than that.
    constexpr int kSteps = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) call(step);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kSteps * std::chrono::milliseconds(5));
    EXPECT_EQ(call(need), 0u);
    // Prediction work is reported apart from font work: it is still pending when the font steps
    // have run out.
    EXPECT_EQ(call(sw("SwkbdIsNeedCalcSubThreadPredict__3RplFv")), 1u);

    std::memset(gmem() + kArg, 0x11, 32);
    call(sw("SwkbdGetDrawStringInfo__3RplFPQ3_2nn5swkbd14DrawStringInfo"), kArg);
    // The call writes 24 bytes of 0xFF and one zero byte; offset 25 keeps the filler and marks the
    // end of what it may touch.
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(gmem()[kArg + i], 0xFF) << i;
    EXPECT_EQ(gmem()[kArg + 24], 0);
    EXPECT_EQ(gmem()[kArg + 25], 0x11);

    // Four bytes more than the image are filled, so a write past its end would show.
    std::memset(gmem() + kImage, 0xAB, tnrx::os::kLearnDicSize + 4);
    EXPECT_EQ(call(kLearnDic, kImage), 1u);
    // Compared by explicit length, since the header contains zero bytes that would end a string
    // comparison.
    EXPECT_EQ(std::memcmp(gmem() + kImage, "NJDC\0\3\0\0\x80\2\0\0\0\0\xA4\x18", 16), 0);
    EXPECT_EQ(get_be32(kImage + 0x44), 0x8CECu);
    EXPECT_EQ(get_be32(kImage + 0x48), 0u);
    EXPECT_EQ(std::memcmp(gmem() + kImage + 0xA45C, "NJDC", 4), 0);
    EXPECT_EQ(gmem()[kImage + tnrx::os::kLearnDicSize], 0xAB);
    // A null image is refused even after the keyboard was created.
    EXPECT_EQ(call(kLearnDic, 0), 0u);
}

TEST_F(Swkbd, TheErrorViewerSucceedsAndReportsNothing) {
    // r3 goes in as 7, so a result of 1 or 0 must have been set by the handler and cannot be left
    // over from the argument.
    EXPECT_EQ(
        call("erreula.ErrEulaCreate__3RplFPUcQ3_2nn7erreula10RegionTypeQ3_2nn7erreula8LangTypeP8FSClient", 7),
        1u);
    EXPECT_EQ(call("erreula.ErrEulaGetStateErrorViewer__3RplFv", 7), 0u);
    EXPECT_EQ(call("erreula.ErrEulaSetControllerRemo__3RplFQ3_2nn7erreula14ControllerType", 7), 0u);
    EXPECT_EQ(call(sw("SwkbdSetUserSoundObj__3RplFPQ3_2nn5swkbd9ISoundObj"), 7), 0u);
}

}  // namespace
