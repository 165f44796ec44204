// The system feature (slot 1): an alarm that fires twice (its handler re-arms it once and
// then signals an event the entry waits on), and a module acquired through OSDynLoad whose
// export is called through the address FindExport gave.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample::system_feature {

constexpr uint32_t kText = feature_text(kSlotSystem);
constexpr uint32_t kEntry = kText;                 // the feature's entry
constexpr uint32_t kAlarmHandler = kText + 0x200;  // runs on the alarm thread

constexpr uint32_t kRodata = feature_rodata(kSlotSystem);
constexpr uint32_t kAlarmFormat = kRodata + 0x000;
constexpr uint32_t kModuleName = kRodata + 0x040;
constexpr uint32_t kExportName = kRodata + 0x060;
constexpr uint32_t kExportFormat = kRodata + 0x080;
constexpr SampleString kSystemStrings[] = {
    {kAlarmFormat - kRodataBase, "sample: alarm fired %d of 2, user data %08X\n"},
    {kModuleName - kRodataBase, "nn_act.rpl"},
    {kExportName - kRodataBase, "GetPersistentId__Q2_2nn3actFv"},
    {kExportFormat - kRodataBase, "sample: nn_act.rpl handle %d, persistent id %08X\n"},
};

constexpr uint32_t kBss = feature_bss(kSlotSystem);
constexpr uint32_t kAlarm = kBss + 0x000;  // OSAlarm
constexpr uint32_t kEvent = kBss + 0x100;  // OSEvent (auto-reset)
constexpr uint32_t kFiredCount = kBss + 0x200;
constexpr uint32_t kModuleHandle = kBss + 0x210;
constexpr uint32_t kExportAddress = kBss + 0x214;

constexpr uint32_t kUserData = 0x5A17;
constexpr uint32_t kDelayTicks = 621562;  // 10 ms at 62,156,250 ticks per second
constexpr int32_t kFirings = 2;

}  // namespace tnrx::sample::system_feature

#define TNRX_SAMPLE_FUNCTIONS_system(X) X(02e86000) X(02e86200)
