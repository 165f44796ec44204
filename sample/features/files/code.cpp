// The files feature's instructions and strings (the same code its translation carries out).
#include "sample/features/files/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {
namespace {

using namespace ppc;

// Encodes a conditional branch taken when the EQ bit of field crf is clear: BO 4 means "if false"
// and BI is crf * 4 + 2. The displacement is to - from in bytes, so from must be the address the
// instruction itself is placed at. For 0x02E85064 to 0x02E85254 it is 0x1F0, giving 0x408201F0. A
// backward target wraps and the mask keeps its low 16 bits; the target must be word-aligned and
// within the signed 16-bit range.
constexpr uint32_t bne(uint32_t crf, uint32_t from, uint32_t to) {
    return 16u << 26 | 4u << 21 | (crf * 4 + 2) << 16 | ((to - from) & 0xFFFC);
}
static_assert(bne(0, 0, 8) == 0x40820008);

}  // namespace

// Places the strings, then files_main one instruction at a time at fixed addresses. add and
// call_import take 4 bytes; load_address and load_word take 8, a lis and its partner. Branch
// targets are written out as addresses, so inserting an instruction means shifting every later
// address, the targets that point past it, and the labels in translation.cpp.
void add_sample_files(SampleImage& image) {
    // Each string with its terminator has to end before the next address in layout.h: "r" takes 2
    // of its 4 bytes, and the saved format 29 of its 64.
    image.string(kFilesContentPath, "/vol/content/files.txt");
    image.string(kFilesReadMode, "r");
    image.string(kFilesWriteMode, "w");
    image.string(kFilesSaveName, "files.sav");
    image.string(kFilesContentFormat, "files: content %s holds %d bytes: %s\n");
    image.string(kFilesSavedFormat, "files: saved %d bytes to %s\n");
    image.string(kFilesHoldsFormat, "files: save %s holds %d bytes: %s\n");
    image.string(kFilesFailedFormat, "files: failed with %d\n");

    // files_main: FSAddClient, FSInitCmdBlock; open, read and close the content file and
    // report it; SAVEInit, SAVEInitSaveDir(1); when files.sav opens for reading, read it
    // and report its bytes, else write the content's bytes to it and report that.
    image.add(0x02E85000, mflr(0));
    // The return address goes into the caller's frame, at 4(r1) before r1 moves, which is why the
    // epilogue reads it back only after raising r1 again.
    image.add(0x02E85004, stw(0, 4, 1));
    image.add(0x02E85008, stwu(1, -32, 1));
    image.add(0x02E8500C, stw(31, 28, 1));
    image.add(0x02E85010, stw(30, 24, 1));
    image.load_address(0x02E85014, 3, "bss", kFilesClient);
    // An error mask with every bit set, so that failures come back as a status in r3.
    image.add(0x02E8501C, li(4, -1));
    image.call_import(0x02E85020, "coreinit.FSAddClient");
    image.load_address(0x02E85024, 3, "bss", kFilesCmdBlock);
    image.call_import(0x02E8502C, "coreinit.FSInitCmdBlock");
    image.load_address(0x02E85030, 3, "bss", kFilesClient);
    image.load_address(0x02E85038, 4, "bss", kFilesCmdBlock);
    image.load_address(0x02E85040, 5, "rodata", kFilesContentPath);
    image.load_address(0x02E85048, 6, "rodata", kFilesReadMode);
    image.load_address(0x02E85050, 7, "bss", kFilesHandle);
    image.add(0x02E85058, li(8, -1));
    image.call_import(0x02E8505C, "coreinit.FSOpenFile");
    image.add(0x02E85060, cmpwi(0, 3, 0));
    // The failure path at 0x02E85254 reports whatever is in r3, so nothing may overwrite the
    // status between the call and this branch.
    image.add(0x02E85064, bne(0, 0x02E85064, 0x02E85254));
    image.load_address(0x02E85068, 3, "bss", kFilesClient);
    image.load_address(0x02E85070, 4, "bss", kFilesCmdBlock);
    image.load_address(0x02E85078, 5, "bss", kFilesContentBuffer);
    image.add(0x02E85080, li(6, 1));
    image.add(0x02E85084, li(7, 255));
    // The open took the address of the handle word in order to fill it; reading and closing take
    // the value stored there, hence load_word.
    image.load_word(0x02E85088, 8, "bss", kFilesHandle);
    image.add(0x02E85090, li(9, -1));
    image.call_import(0x02E85094, "coreinit.FSReadFile");
    // The byte count must outlive the calls that follow, so it moves to r31, which callees
    // preserve; the report and the later write both use it.
    image.add(0x02E85098, mr(31, 3));
    image.load_address(0x02E8509C, 3, "bss", kFilesClient);
    image.load_address(0x02E850A4, 4, "bss", kFilesCmdBlock);
    image.load_word(0x02E850AC, 5, "bss", kFilesHandle);
    image.add(0x02E850B4, li(6, -1));
    image.call_import(0x02E850B8, "coreinit.FSCloseFile");
    image.load_address(0x02E850BC, 3, "rodata", kFilesContentFormat);
    image.load_address(0x02E850C4, 4, "rodata", kFilesContentPath);
    image.add(0x02E850CC, mr(5, 31));
    image.load_address(0x02E850D0, 6, "bss", kFilesContentBuffer);
    // OSReport is variadic: a clear CR bit 6 tells it that no floating-point arguments were
    // passed.
    image.add(0x02E850D8, crclr(6));
    image.call_import(0x02E850DC, "coreinit.OSReport");
    image.call_import(0x02E850E0, "nn_save.SAVEInit");
    image.add(0x02E850E4, li(3, 1));
    image.call_import(0x02E850E8, "nn_save.SAVEInitSaveDir");
    image.load_address(0x02E850EC, 3, "bss", kFilesClient);
    image.load_address(0x02E850F4, 4, "bss", kFilesCmdBlock);
    image.add(0x02E850FC, li(5, 1));
    image.load_address(0x02E85100, 6, "rodata", kFilesSaveName);
    image.load_address(0x02E85108, 7, "rodata", kFilesReadMode);
    image.load_address(0x02E85110, 8, "bss", kFilesHandle);
    image.add(0x02E85118, li(9, -1));
    image.call_import(0x02E8511C, "nn_save.SAVEOpenFile");
    image.add(0x02E85120, cmpwi(0, 3, 0));
    // Status 0 means the save opened for reading and goes to the read-back at 0x02E851D8. Any
    // other status falls through to writing it.
    image.add(0x02E85124, beq(0, 0x02E85124, 0x02E851D8));
    image.load_address(0x02E85128, 3, "bss", kFilesClient);
    image.load_address(0x02E85130, 4, "bss", kFilesCmdBlock);
    image.add(0x02E85138, li(5, 1));
    image.load_address(0x02E8513C, 6, "rodata", kFilesSaveName);
    image.load_address(0x02E85144, 7, "rodata", kFilesWriteMode);
    image.load_address(0x02E8514C, 8, "bss", kFilesHandle);
    image.add(0x02E85154, li(9, -1));
    image.call_import(0x02E85158, "nn_save.SAVEOpenFile");
    image.add(0x02E8515C, cmpwi(0, 3, 0));
    image.add(0x02E85160, bne(0, 0x02E85160, 0x02E85254));
    image.load_address(0x02E85164, 3, "bss", kFilesClient);
    image.load_address(0x02E8516C, 4, "bss", kFilesCmdBlock);
    image.load_address(0x02E85174, 5, "bss", kFilesContentBuffer);
    image.add(0x02E8517C, li(6, 1));
    // The element size is 1, so the count in r31 writes as many bytes as the content read
    // returned.
    image.add(0x02E85180, mr(7, 31));
    image.load_word(0x02E85184, 8, "bss", kFilesHandle);
    image.add(0x02E8518C, li(9, -1));
    image.call_import(0x02E85190, "coreinit.FSWriteFile");
    image.add(0x02E85194, mr(30, 3));
    image.load_address(0x02E85198, 3, "bss", kFilesClient);
    image.load_address(0x02E851A0, 4, "bss", kFilesCmdBlock);
    image.load_word(0x02E851A8, 5, "bss", kFilesHandle);
    image.add(0x02E851B0, li(6, -1));
    image.call_import(0x02E851B4, "coreinit.FSCloseFile");
    image.load_address(0x02E851B8, 3, "rodata", kFilesSavedFormat);
    image.add(0x02E851C0, mr(4, 30));
    image.load_address(0x02E851C4, 5, "rodata", kFilesSaveName);
    image.add(0x02E851CC, crclr(6));
    image.call_import(0x02E851D0, "coreinit.OSReport");
    image.add(0x02E851D4, b(0x02E851D4, 0x02E85268));
    image.load_address(0x02E851D8, 3, "bss", kFilesClient);
    image.load_address(0x02E851E0, 4, "bss", kFilesCmdBlock);
    // A buffer apart from the content's, so the reported text can only have come from the save.
    image.load_address(0x02E851E8, 5, "bss", kFilesSaveBuffer);
    image.add(0x02E851F0, li(6, 1));
    image.add(0x02E851F4, li(7, 255));
    image.load_word(0x02E851F8, 8, "bss", kFilesHandle);
    image.add(0x02E85200, li(9, -1));
    image.call_import(0x02E85204, "coreinit.FSReadFile");
    image.add(0x02E85208, mr(30, 3));
    image.load_address(0x02E8520C, 3, "bss", kFilesClient);
    image.load_address(0x02E85214, 4, "bss", kFilesCmdBlock);
    image.load_word(0x02E8521C, 5, "bss", kFilesHandle);
    image.add(0x02E85224, li(6, -1));
    image.call_import(0x02E85228, "coreinit.FSCloseFile");
    image.load_address(0x02E8522C, 3, "rodata", kFilesHoldsFormat);
    image.load_address(0x02E85234, 4, "rodata", kFilesSaveName);
    image.add(0x02E8523C, mr(5, 30));
    image.load_address(0x02E85240, 6, "bss", kFilesSaveBuffer);
    image.add(0x02E85248, crclr(6));
    image.call_import(0x02E8524C, "coreinit.OSReport");
    image.add(0x02E85250, b(0x02E85250, 0x02E85268));
    // The status has to move to r4 before r3 is loaded with the format.
    image.add(0x02E85254, mr(4, 3));
    image.load_address(0x02E85258, 3, "rodata", kFilesFailedFormat);
    image.add(0x02E85260, crclr(6));
    image.call_import(0x02E85264, "coreinit.OSReport");
    // All three outcomes meet here, with r1 still at the lowered frame that holds r30 and r31.
    image.add(0x02E85268, lwz(30, 24, 1));
    image.add(0x02E8526C, lwz(31, 28, 1));
    image.add(0x02E85270, addi(1, 1, 32));
    image.add(0x02E85274, lwz(0, 4, 1));
    image.add(0x02E85278, mtlr(0));
    image.add(0x02E8527C, blr());
    image.feature_entries.push_back(kFilesEntry);
}

}  // namespace tnrx::sample
