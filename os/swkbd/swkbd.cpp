/*
 * Serves the guest's software keyboard calls from the host's text entry and answers the error
 * viewer's calls with constants. An appear call starts a host entry and then marks the keyboard
 * open; swkbd_calc notices a changed entry, writes its text to the receiver's buffer and calls the
 * receiver's guest function. The decide and string calls read the host entry directly instead of
 * waiting for swkbd_calc. What the handlers share is one record under its mutex, which is released
 * before sleeps, input layer calls and the guest call.
 */
#include "os/swkbd/swkbd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "input/text_entry.h"
#include "os/common/hle_trivial.h"
#include "os/swkbd/swkbd_state.h"
#include "os/system/module_export.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

constinit ModuleState<KeyboardState> swkbd_module;

namespace {

constexpr uint32_t kMaxUnits = 4095;
// Room for 4095 units and the zero unit: 4096 * 2 = 8192 bytes.
constexpr uint32_t kTextBufferSize = (kMaxUnits + 1) * 2;
constexpr uint32_t kChangeRecordSize = 8;

KeyboardState& keyboard() { return swkbd_module.get(); }

// The text buffer and change record, taken on first use (the caller holds the lock).
void allocate_buffers(KeyboardState& k) {
    // A nonzero text_buffer stands for both blocks, so they are taken together and kept for later
    // keyboards.
    if (k.text_buffer != 0) return;
    k.text_buffer = alloc_hle_object(kTextBufferSize, 4);
    k.change_record = alloc_hle_object(kChangeRecordSize, 4);
}

SwkbdReceiver read_receiver(uint8_t* mem, const char* call, uint32_t address) {
    // Three 32-bit words: object at +0, buffer at +4, length at +8.
    require_guest_range(call, address, 12);
    return {load_u32(mem, address), load_u32(mem, address + 4), load_u32(mem, address + 8)};
}

// The first n units as big-endian UTF-16 and a zero unit.
void write_utf16(uint8_t* mem, const char* call, uint32_t address, const std::u16string& text, size_t n) {
    // The range includes the zero unit and is computed in 64 bits, so a large n cannot wrap to a
    // small size; n = 4095 checks 8192 bytes.
    require_guest_range(call, address, (uint64_t(n) + 1) * 2);
    for (size_t i = 0; i < n; ++i) tnrx::ops::store_u16(mem, address + uint32_t(i) * 2, text[i]);
    tnrx::ops::store_u16(mem, address + uint32_t(n) * 2, 0);
}

void opened() {
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    k.open = true;
    // With last_change at 0, the next swkbd_calc delivers the text as soon as the entry's change
    // count is anything but 0.
    k.last_change = 0;
}

void closed() {
    // The host entry ends before the lock is taken, so the input layer is not called with the
    // keyboard's mutex held.
    tnrx::input::end_text_entry();
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    k.open = false;
}

uint32_t swkbd_create() {
    std::printf("swkbd: created\n");
    // Blocks the calling thread for a second; the lock is taken only afterwards, so other threads
    // can use the keyboard meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    // Three steps of each kind are owed after every create: the need call answers true until the
    // matching calc call has run three times.
    k.pending_font = 3;
    k.pending_predict = 3;
    allocate_buffers(k);
    return 1;
}

// Only closes the keyboard: the guest buffers and pending counters stay, and a later create uses
// the same buffers.
uint32_t swkbd_destroy() {
    closed();
    return 0;
}

// Closes just as swkbd_destroy does, but reports 1. Serves both the input form and the plain
// keyboard.
uint32_t swkbd_disappear() {
    closed();
    return 1;
}

// Leaves the stored receiver as it is, so swkbd_calc goes on with the one named by an earlier
// call, if any.
uint32_t swkbd_appear_input_form(uint8_t* mem, uint32_t arg) {
    // 0xD4 reaches just past the last word read, at 0xD0.
    require_guest_range("SwkbdAppearInputForm", arg, 0xD4);
    const uint32_t initial = load_u32(mem, arg + 0xC8);
    const uint32_t wanted = load_u32(mem, arg + 0xD0);
    // A limit of 0 or above 4095 becomes 4095, which keeps the text within the shared buffer: 20
    // stays 20, 5000 gives 4095.
    const uint32_t max = wanted >= 1 && wanted <= kMaxUnits ? wanted : kMaxUnits;
    std::u16string text;
    if (initial != 0) {
        for (uint32_t i = 0; i < max; ++i) {
            // The checked range grows by one unit per step, so a short string close to the end of
            // valid memory passes: nothing beyond its zero unit is checked or read.
            require_guest_range("SwkbdAppearInputForm", initial, uint64_t(i) * 2 + 2);
            const uint16_t unit = tnrx::ops::load_u16(mem, initial + i * 2);
            if (unit == 0) break;
            text.push_back(char16_t(unit));
        }
    }
    // The entry begins before opened() sets the flag, so a thread that finds a closed keyboard
    // newly open does not read the previous entry.
    tnrx::input::begin_text_entry(text, max);
    std::printf("swkbd: input form opened (max %u characters)\n", max);
    opened();
    return 1;
}

uint32_t swkbd_appear_keyboard(uint8_t* mem, uint32_t arg) {
    require_guest_range("SwkbdAppearKeyboard", arg, 0xB4);
    const SwkbdReceiver receiver = read_receiver(mem, "SwkbdAppearKeyboard", arg + 0xA8);
    {
        KeyboardState& k = keyboard();
        std::lock_guard lock(k.mutex);
        // Stored in its own scope because opened() locks the same non-recursive mutex, and before
        // it, so that the receiver is in place once the keyboard counts as open.
        k.receiver = receiver;
    }
    // The receiver's length includes the zero unit: 10 allows 9 characters. A length of 0 is
    // handled apart, since 0 - 1 would wrap to a huge limit.
    tnrx::input::begin_text_entry(u"", receiver.length == 0 ? 0 : size_t(receiver.length) - 1);
    std::printf("swkbd: keyboard opened (buffer %u characters)\n", receiver.length);
    opened();
    return 1;
}

// Can replace the receiver while the keyboard is open. last_change is not reset, so the new
// receiver gets the text at the next change and not at once.
uint32_t swkbd_set_receiver(uint8_t* mem, uint32_t arg) {
    const SwkbdReceiver receiver = read_receiver(mem, "SwkbdSetReceiver", arg);
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    k.receiver = receiver;
    return 0;
}

// Raw: calls the receiver's change function in guest code on a copy of the caller's record.
void swkbd_calc(GuestContext* ctx, uint8_t* mem) {
    KeyboardState& k = keyboard();
    SwkbdReceiver receiver;
    uint32_t change_record;
    // One snapshot supplies both the change count and the text, so the text delivered belongs to
    // the count recorded below.
    const tnrx::input::TextEntryState entry = tnrx::input::text_entry_state();
    {
        std::lock_guard lock(k.mutex);
        // Compared and recorded under one lock, so two threads holding the same count do not both
        // deliver it.
        if (!k.open || entry.changes == k.last_change) return;
        k.last_change = entry.changes;
        receiver = k.receiver;
        change_record = k.change_record;
    }
    if (receiver.buffer == 0 || receiver.length == 0) return;
    // Leaves room for the zero unit: a length of 8 and a text of 12 units write 7 units and the
    // zero. The check above keeps length - 1 from wrapping.
    const size_t n = std::min<size_t>(entry.text.size(), size_t(receiver.length) - 1);
    write_utf16(mem, "SwkbdCalc", receiver.buffer, entry.text, n);
    if (receiver.object == 0) return;
    require_guest_range("SwkbdCalc", receiver.object, 4);
    const uint32_t table = load_u32(mem, receiver.object);
    if (table == 0) return;
    // The object's first word points to a table of function addresses, and the fourth entry, at
    // +12, is the one called. When the object, table or entry is zero, the text has been written
    // but nobody is called.
    require_guest_range("SwkbdCalc", table, 16);
    const uint32_t on_change = load_u32(mem, table + 12);
    if (on_change == 0) return;
    if (change_record == 0) {  // the game never created the keyboard: take the record now
        std::lock_guard lock(k.mutex);
        allocate_buffers(k);
        change_record = k.change_record;
    }
    // The record is cleared before each call, since the guest function gets its address and may
    // have written to it.
    store_u32(mem, change_record, 0);
    store_u32(mem, change_record + 4, 0);
    // Working on a copy leaves the caller's registers as they were; r3 and r4 carry the first two
    // arguments. The mutex is free here, so the guest function may call keyboard functions without
    // deadlock.
    GuestContext call = *ctx;
    call.r[3] = receiver.object;
    call.r[4] = change_record;
    call_guest(&call, mem, on_change);
}

// Knows only 2 for open and 0 for closed, for input form and keyboard alike; no state in between
// is reported.
uint32_t swkbd_get_state() {
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    return k.open ? 2 : 0;
}

bool is_open() {
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    return k.open;
}

// is_open() drops the lock before the host entry is asked. A closed keyboard answers false
// whatever the entry says.
bool swkbd_is_decide_ok() { return is_open() && tnrx::input::text_entry_state().confirmed; }

bool swkbd_is_decide_cancel() { return is_open() && tnrx::input::text_entry_state().cancelled; }

// Returns the guest address of the one shared buffer, so each call overwrites the text given out
// by the one before. The keyboard need not be open.
uint32_t swkbd_get_input_form_string(uint8_t* mem) {
    uint32_t buffer;
    {
        KeyboardState& k = keyboard();
        std::lock_guard lock(k.mutex);
        allocate_buffers(k);  // also before the first SwkbdCreate
        buffer = k.text_buffer;
    }
    const tnrx::input::TextEntryState entry = tnrx::input::text_entry_state();
    write_utf16(mem, "SwkbdGetInputFormString", buffer, entry.text,
                std::min<size_t>(entry.text.size(), kMaxUnits));
    return buffer;
}

void swkbd_get_draw_string_info(uint8_t* mem, uint32_t info) {
    // 0x18 bytes of 0xFF, which read as -1 in signed fields, and one zero byte after them.
    require_guest_range("SwkbdGetDrawStringInfo", info, 0x19);
    std::memset(mem + info, 0xFF, 0x18);
    mem[info + 0x18] = 0;
}

bool swkbd_is_need_font() {
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    return k.pending_font > 0;
}

bool swkbd_is_need_predict() {
    KeyboardState& k = keyboard();
    std::lock_guard lock(k.mutex);
    return k.pending_predict > 0;
}

// One step of the console's background work: 5 ms while any is pending.
void sub_thread_step(int32_t KeyboardState::*counter) {
    {
        KeyboardState& k = keyboard();
        std::lock_guard lock(k.mutex);
        // The member pointer lets font and predict share this step. Testing and decrementing under
        // one lock keeps the counter from falling below 0 when two threads arrive at 1.
        int32_t& pending = k.*counter;
        if (pending < 1) return;
        --pending;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void swkbd_calc_font() { sub_thread_step(&KeyboardState::pending_font); }
void swkbd_calc_predict() { sub_thread_step(&KeyboardState::pending_predict); }

// Four bytes to place at an offset in the dictionary image; offset + 4 must not exceed
// kLearnDicSize.
struct ImageBytes {
    uint32_t offset;
    uint8_t bytes[4];
};
// Only the nonzero pieces are listed, the rest of the image being zero. The last one ends exactly
// at the image's end: 0xA45C + 4 = 0xA460.
constexpr ImageBytes kLearnDic[] = {
    {0x00, {'N', 'J', 'D', 'C'}},     {0x04, {0x00, 0x03, 0x00, 0x00}}, {0x08, {0x80, 0x02, 0x00, 0x00}},
    {0x0C, {0x00, 0x00, 0xA4, 0x18}}, {0x10, {0x00, 0x00, 0x00, 0x2C}}, {0x14, {0x00, 0x00, 0x00, 0x6E}},
    {0x18, {0x00, 0x00, 0x00, 0x6E}}, {0x1C, {0x00, 0x00, 0x0F, 0xEC}}, {0x28, {0x00, 0x00, 0x03, 0xE8}},
    {0x2C, {0x00, 0x00, 0x00, 0x20}}, {0x3C, {0x00, 0x00, 0x00, 0x48}}, {0x40, {0x00, 0x00, 0x08, 0x1A}},
    {0x44, {0x00, 0x00, 0x8C, 0xEC}}, {0xA45C, {'N', 'J', 'D', 'C'}},
};

bool swkbd_init_learn_dic(uint8_t* mem, uint32_t image) {
    bool created;
    {
        KeyboardState& k = keyboard();
        std::lock_guard lock(k.mutex);
        // The text buffer is the sign of a created keyboard; it stays set after swkbd_destroy.
        created = k.text_buffer != 0;
    }
    if (image == 0 || !created) return false;
    require_guest_range("SwkbdInitLearnDic", image, kLearnDicSize);
    // Clearing must come first, as it would wipe the pieces copied in next.
    std::memset(mem + image, 0, kLearnDicSize);
    for (const ImageBytes& b : kLearnDic) std::memcpy(mem + image + b.offset, b.bytes, 4);
    return true;
}

// The mangled names are lookup keys and must match the game's imports to the letter. swkbd_calc is
// entered without the hle_fn wrapper because it needs the whole guest context for its call back
// into the game.
const ModuleExport kSwkbd[] = {
    {"SwkbdConfirmUnfixAll__3RplFv", hle_return_zero},
    {"SwkbdDrawDRC__3RplFv", hle_return_zero},
    {"SwkbdDrawTV__3RplFv", hle_return_zero},
    {"SwkbdGetKeyboardCondition__3RplFPQ3_2nn5swkbd17KeyboardCondition", hle_return_zero},
    {"SwkbdInactivateSelectCursor__3RplFv", hle_return_zero},
    {"SwkbdIsCoveredWithSubWindow__3RplFv", hle_return_zero},
    {"SwkbdIsKeyboardTarget__3RplFPQ3_2nn5swkbd14IEventReceiver", hle_return_zero},
    {"SwkbdIsSelectCursorActive__3RplFv", hle_return_zero},
    {"SwkbdSetControllerRemo__3RplFQ3_2nn5swkbd14ControllerType", hle_return_zero},
    {"SwkbdSetCursorPos__3RplFi", hle_return_zero},
    {"SwkbdSetEnableOkButton__3RplFb", hle_return_zero},
    {"SwkbdSetSelectFrom__3RplFi", hle_return_zero},
    {"SwkbdSetUserControllerEventObj__3RplFPQ3_2nn5swkbd19IControllerEventObj", hle_return_zero},
    {"SwkbdSetUserSoundObj__3RplFPQ3_2nn5swkbd9ISoundObj", hle_return_zero},
    {"SwkbdCreate__3RplFPUcQ3_2nn5swkbd10RegionTypeUiP8FSClient", hle_fn<swkbd_create>},
    {"SwkbdDestroy__3RplFv", hle_fn<swkbd_destroy>},
    {"SwkbdAppearInputForm__3RplFRCQ3_2nn5swkbd9AppearArg", hle_fn<swkbd_appear_input_form>},
    {"SwkbdAppearKeyboard__3RplFRCQ3_2nn5swkbd11KeyboardArg", hle_fn<swkbd_appear_keyboard>},
    {"SwkbdDisappearInputForm__3RplFv", hle_fn<swkbd_disappear>},
    {"SwkbdDisappearKeyboard__3RplFv", hle_fn<swkbd_disappear>},
    {"SwkbdSetReceiver__3RplFRCQ3_2nn5swkbd11ReceiverArg", hle_fn<swkbd_set_receiver>},
    {"SwkbdCalc__3RplFRCQ3_2nn5swkbd14ControllerInfo", swkbd_calc},
    {"SwkbdGetStateInputForm__3RplFv", hle_fn<swkbd_get_state>},
    {"SwkbdGetStateKeyboard__3RplFv", hle_fn<swkbd_get_state>},
    {"SwkbdIsDecideOkButton__3RplFPb", hle_fn<swkbd_is_decide_ok>},
    {"SwkbdIsDecideCancelButton__3RplFPb", hle_fn<swkbd_is_decide_cancel>},
    {"SwkbdGetInputFormString__3RplFv", hle_fn<swkbd_get_input_form_string>},
    {"SwkbdGetDrawStringInfo__3RplFPQ3_2nn5swkbd14DrawStringInfo", hle_fn<swkbd_get_draw_string_info>},
    {"SwkbdIsNeedCalcSubThreadFont__3RplFv", hle_fn<swkbd_is_need_font>},
    {"SwkbdIsNeedCalcSubThreadPredict__3RplFv", hle_fn<swkbd_is_need_predict>},
    {"SwkbdCalcSubThreadFont__3RplFv", hle_fn<swkbd_calc_font>},
    {"SwkbdCalcSubThreadPredict__3RplFv", hle_fn<swkbd_calc_predict>},
    {"SwkbdInitLearnDic__3RplFPv", hle_fn<swkbd_init_learn_dic>},
};

// Creation reports 1 and every other call 0, so the game sees no viewer open and no button chosen.
const ModuleExport kErreula[] = {
    {"ErrEulaCreate__3RplFPUcQ3_2nn7erreula10RegionTypeQ3_2nn7erreula8LangTypeP8FSClient", hle_return_one},
    {"ErrEulaAppearError__3RplFRCQ3_2nn7erreula9AppearArg", hle_return_zero},
    {"ErrEulaAppearHomeNixSign__3RplFRCQ3_2nn7erreula14HomeNixSignArg", hle_return_zero},
    {"ErrEulaCalc__3RplFRCQ3_2nn7erreula14ControllerInfo", hle_return_zero},
    {"ErrEulaChangeLang__3RplFQ3_2nn7erreula8LangType", hle_return_zero},
    {"ErrEulaDestroy__3RplFv", hle_return_zero},
    {"ErrEulaDisappearError__3RplFv", hle_return_zero},
    {"ErrEulaDisappearHomeNixSign__3RplFv", hle_return_zero},
    {"ErrEulaDrawDRC__3RplFv", hle_return_zero},
    {"ErrEulaDrawTV__3RplFv", hle_return_zero},
    {"ErrEulaGetResultCode__3RplFv", hle_return_zero},
    {"ErrEulaGetResultType__3RplFv", hle_return_zero},
    {"ErrEulaGetSelectButtonNumError__3RplFv", hle_return_zero},
    {"ErrEulaGetStateErrorViewer__3RplFv", hle_return_zero},
    {"ErrEulaIsAppearHomeNixSign__3RplFv", hle_return_zero},
    {"ErrEulaIsDecideSelectButtonError__3RplFv", hle_return_zero},
    {"ErrEulaIsDecideSelectLeftButtonError__3RplFv", hle_return_zero},
    {"ErrEulaIsDecideSelectRightButtonError__3RplFv", hle_return_zero},
    {"ErrEulaIsSelectCursorActive__3RplFv", hle_return_zero},
    {"ErrEulaSetControllerRemo__3RplFQ3_2nn7erreula14ControllerType", hle_return_zero},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(std::size(kErreula) == 20);

}  // namespace

void register_erreula_swkbd() {
    register_module_exports("erreula", kErreula);
    register_module_exports("swkbd", kSwkbd);
}

}  // namespace tnrx::os
