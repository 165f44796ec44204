// Object snapshots: every fifth menu frame one record of the watched object (the menu
// object, the creation object or the start-menu object) joins the snapshot file, which is
// replaced whole through a temporary file so that it always holds complete records.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "game/boot/boot_notices.h"
#include "game/menu/debug/committed_reads.h"
#include "game/menu/debug/menu_debug.h"
#include "game/menu/menu_frame.h"
#include "game/menu/menu_mouse.h"
#include "platform/file_write.h"
#include "platform/text_format.h"

namespace tnrx::game {
namespace {

void put_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Copies [address, address + size) into out, page by page: pages that are not committed
// (or lie past 4 GB) read as zero.
void copy_committed(const uint8_t* mem, uint32_t address, size_t size, uint8_t* out) {
    std::memset(out, 0, size);
    uint64_t at = address;
    const uint64_t end = uint64_t{address} + size;
    while (at < end) {
        const uint64_t page_end = std::min<uint64_t>((at / 4096 + 1) * 4096, end);
        if (at < (uint64_t{1} << 32) && guest_readable(static_cast<uint32_t>(at), page_end - at))
            std::memcpy(out + (at - address), mem + at, page_end - at);
        at = page_end;
    }
}

}  // namespace

void write_snapshot(const uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    if (s.snap_path.empty()) return;
    const uint32_t frame = s.menu_frame.load();
    if (frame % 5 != 0) return;
    const uint32_t object = s.snap_smenu  ? committed_object(mem, kMenuObjectWord)
                            : s.snap_make ? s.creation_object.load()
                                          : start_menu_object();
    if (object == 0 || s.snap_records.size() >= s.snap_record_limit * kSnapshotRecordSize) return;
    const uint32_t value = s.snap_smenu  ? read_committed(mem, object + 0x4C, 1).value_or(0)
                           : s.snap_make ? read_committed(mem, object + 2180, 4).value_or(0)
                                         : read_committed(mem, object + 672, 4).value_or(0);
    const size_t start = s.snap_records.size();
    put_le32(s.snap_records, frame);
    put_le32(s.snap_records, value);
    s.snap_records.resize(start + kSnapshotRecordSize);
    uint8_t* body = reinterpret_cast<uint8_t*>(s.snap_records.data() + start + 8);
    if (s.snap_smenu || s.snap_make) {
        if (s.snap_buffer.empty()) s.snap_buffer.assign(kSnapshotBodySize, 0);
        copy_committed(mem, object, s.snap_smenu ? 1304 : 3360, s.snap_buffer.data());
        std::memcpy(body, s.snap_buffer.data(), kSnapshotBodySize);
    } else {
        copy_committed(mem, object, kSnapshotBodySize, body);
    }
    // A failed write is told once; the next record rewrites the whole file again.
    if (const tnrx::platform::WriteError failure = tnrx::platform::write_file(s.snap_path, s.snap_records)) {
        if (!std::exchange(s.snap_failure_told, true))
            std::fprintf(
                stderr, "menu snapshots: %s\n",
                tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
    }
}

}  // namespace tnrx::game
