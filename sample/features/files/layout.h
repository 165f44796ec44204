// The files feature (slot 0): reads a file of the title's content, then keeps a save
// through nn_save: the first run writes the content's bytes to files.sav, a later run
// reads them back and reports them.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample {

constexpr uint32_t kFilesEntry = feature_text(kSlotFiles);  // files_main

// .rodata
constexpr uint32_t kFilesContentPath = feature_rodata(kSlotFiles) + 0x000;
constexpr uint32_t kFilesReadMode = feature_rodata(kSlotFiles) + 0x040;
constexpr uint32_t kFilesWriteMode = feature_rodata(kSlotFiles) + 0x044;
constexpr uint32_t kFilesSaveName = feature_rodata(kSlotFiles) + 0x048;
constexpr uint32_t kFilesContentFormat = feature_rodata(kSlotFiles) + 0x080;
constexpr uint32_t kFilesSavedFormat = feature_rodata(kSlotFiles) + 0x100;
constexpr uint32_t kFilesHoldsFormat = feature_rodata(kSlotFiles) + 0x140;
constexpr uint32_t kFilesFailedFormat = feature_rodata(kSlotFiles) + 0x180;

// .bss: the FS client and command block, the handle word, and the two read buffers
// (255 bytes read into 256, so the bytes stay a C string).
constexpr uint32_t kFilesClient = feature_bss(kSlotFiles) + 0x0000;    // 0x2000 bytes
constexpr uint32_t kFilesCmdBlock = feature_bss(kSlotFiles) + 0x2000;  // 0xA80 bytes
constexpr uint32_t kFilesHandle = feature_bss(kSlotFiles) + 0x3000;
constexpr uint32_t kFilesContentBuffer = feature_bss(kSlotFiles) + 0x3100;
constexpr uint32_t kFilesSaveBuffer = feature_bss(kSlotFiles) + 0x3200;

}  // namespace tnrx::sample

#define TNRX_SAMPLE_FUNCTIONS_files(X) X(02e85000)
