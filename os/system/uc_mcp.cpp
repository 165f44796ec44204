/*
 * Answers configuration reads from a small constant table and the product settings query with a
 * fixed record, keeping no state between calls. UCReadSysConfig walks an array of request entries
 * in guest memory, looks each name up through sys_config_default, and writes the value to the
 * buffer the entry points to and a zero result into the entry itself.
 */
#include "os/system/uc_mcp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

struct SysConfigDefault {
    const char* name;
    uint32_t value;
};
constexpr SysConfigDefault kSysConfigDefaults[] = {
    {"cafe.language", 1},
    {"cafe.cntry_reg", 49},
    {"cafe.eula_agree", 1},
    {"cafe.initial_launch", 2},
};

// One request entry of UCReadSysConfig.
constexpr uint32_t kEntrySize = 0x54;
constexpr uint32_t kEntryNameSize = 0x40;
// The name fills the start of an entry up to 0x40; the buffer's address at 0x50 is its last word
// and ends it at 0x54.
constexpr uint32_t kEntryResult = 0x48;
constexpr uint32_t kEntryBufferSize = 0x4C;
constexpr uint32_t kEntryBuffer = 0x50;

constexpr uint32_t kProdSettingsSize = 70;

// Zero-fills the buffer, then stores the value in the width its size gives (3: zeros only).
void store_sys_config_value(uint8_t* mem, uint32_t buffer, uint32_t size, uint32_t value) {
    // The memset below writes through the host pointer, so the whole range is checked first.
    require_guest_range("UCReadSysConfig", buffer, size);
    std::memset(mem + buffer, 0, size);
    if (size == 1) {
        tnrx::ops::store_u8(mem, buffer, uint8_t(value));
    } else if (size == 2) {
        tnrx::ops::store_u16(mem, buffer, uint16_t(value));
    } else if (size >= 4) {
        // A larger buffer keeps zeros behind the value: with size 8, four bytes of value and four
        // of zeros.
        store_u32(mem, buffer, value);
    }
}

uint32_t UCReadSysConfig(uint8_t* mem, uint32_t /*handle*/, uint32_t count, uint32_t first) {
    // The product is taken in 64 bits so that a huge count cannot wrap: 0x04000000 entries make
    // 0x150000000 bytes, which 32 bits would cut to 0x50000000. With a count of 0 the address is
    // not looked at.
    if (count != 0) require_guest_range("UCReadSysConfig", first, uint64_t(count) * kEntrySize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + i * kEntrySize;
        const std::string name = read_guest_cstring(entry, kEntryNameSize);
        const std::optional<uint32_t> known = sys_config_default(name);
        const uint32_t value = known.value_or(0);
        const uint32_t size = load_u32(mem, entry + kEntryBufferSize);
        const uint32_t buffer = load_u32(mem, entry + kEntryBuffer);
        // An entry without a buffer is skipped here but still gets its zero result.
        if (size != 0 && buffer != 0) store_sys_config_value(mem, buffer, size, value);
        store_u32(mem, entry + kEntryResult, 0);
        if (hle_state()->trace) {
            // The "(default)" mark means a name the table lacks, answered with 0, not a value from
            // the table.
            std::fprintf(stderr, "  UCReadSysConfig %s (size %u) -> %u%s\n", name.c_str(), size, value,
                         known ? "" : " (default)");
        }
    }
    return 0;
}

uint32_t MCP_GetSysProdSettings(uint8_t* mem, uint32_t /*handle*/, uint32_t record) {
    require_guest_range("MCP_GetSysProdSettings", record, kProdSettingsSize);
    std::memset(mem + record, 0, kProdSettingsSize);
    store_u32(mem, record + 0x00, 2);
    store_u32(mem, record + 0x08, 2);
    return 0;
}

const HleHandler kUcMcpHandlers[] = {
    {"coreinit.UCOpen", hle_return_one},
    {"coreinit.UCClose", hle_return_zero},
    {"coreinit.UCReadSysConfig", hle_fn<UCReadSysConfig>},
    {"coreinit.UCWriteSysConfig", hle_return_zero},
    {"coreinit.UCDeleteSysConfig", hle_return_zero},
    {"coreinit.MCP_Open", hle_return_two},
    {"coreinit.MCP_Close", hle_return_zero},
    {"coreinit.MCP_GetSysProdSettings", hle_fn<MCP_GetSysProdSettings>},
};

}  // namespace

// The match is exact. Returning nothing, rather than 0, lets the caller tell an unlisted name from
// a listed one.
std::optional<uint32_t> sys_config_default(std::string_view name) {
    for (const SysConfigDefault& d : kSysConfigDefaults) {
        if (name == d.name) return d.value;
    }
    return std::nullopt;
}

void register_uc_mcp() { register_hle_table(kUcMcpHandlers); }

}  // namespace tnrx::os
