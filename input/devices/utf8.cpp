/*
 * Decodes UTF-8 one sequence at a time for the text entry, skipping broken sequences and going on
 * with the rest.
 */
#include "input/devices/events.h"

namespace tnrx::input {

std::u16string utf8_to_utf16(const char* text) {
    std::u16string out;
    if (text == nullptr) return out;
    // Unsigned bytes, so that values from 0x80 up compare as positive.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char lead = *p++;
        uint32_t cp;
        int follow;
        if (lead < 0x80) {
            cp = lead;
            follow = 0;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            follow = 2;
        } else if (lead >= 0xF0) {
            cp = lead & 0x07u;
            follow = 3;
        } else {
            continue;  // a stray continuation byte
        }
        bool complete = true;
        for (int i = 0; i < follow; ++i) {
            // The closing zero also fails this test, so a sequence cut off by the end never reads
            // past it.
            if ((*p & 0xC0u) != 0x80u) {  // cut short: resume at this byte
                complete = false;
                break;
            }
            // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (*p++ & 0x3Fu);
        }
        if (!complete) continue;
        if (cp >= 0x20 && cp <= 0xFFFF) out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

}  // namespace tnrx::input
