// The pads feature's guest function in the translated form (the executable's .text holds
// the same instructions, from code.cpp).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// entry: reads the GamePad once a frame until four button changes or 600 frames,
// reporting each change; a failed read is reported and ends it.
void guest_02e89000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);               // 02E89000 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E89004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -32);  // 02E89008 stwu r1,-32(r1)
    stw(ctx, mem, 31, 1, 28);   // 02E8900C stw r31,28(r1)
    stw(ctx, mem, 30, 1, 24);   // 02E89010 stw r30,24(r1)
    li(ctx, 31, 0);             // 02E89014 li r31,0
    li(ctx, 30, 0);             // 02E89018 li r30,0
L_02E8901C:
    li(ctx, 3, 0);                                       // 02E8901C li r3,0
    lis(ctx, 4, 0x100B);                                 // 02E89020 lis r4,0x100B
    addi(ctx, 4, 4, 0x0000);                             // 02E89024 addi r4,r4,0x0
    li(ctx, 5, 1);                                       // 02E89028 li r5,1
    lis(ctx, 6, 0x100B);                                 // 02E8902C lis r6,0x100B
    addi(ctx, 6, 6, 0x0100);                             // 02E89030 addi r6,r6,0x100
    bl(ctx, mem, import_vpad_VPADRead, 0x02E89038);      // 02E89034 bl vpad.VPADRead
    cmpwi(ctx, 0, 3, 1);                                 // 02E89038 cmpwi cr0,r3,1
    if (bc_true(ctx, 2)) goto L_02E89060;                // 02E8903C beq cr0,0x02E89060
    mr(ctx, 4, 3);                                       // 02E89040 mr r4,r3
    lis(ctx, 5, 0x100B);                                 // 02E89044 lis r5,0x100B
    lwz(ctx, mem, 5, 5, 0x0100);                         // 02E89048 lwz r5,0x100(r5)
    lis(ctx, 3, 0x1001);                                 // 02E8904C lis r3,0x1001
    addi(ctx, 3, 3, 0x1080);                             // 02E89050 addi r3,r3,0x1080
    crclr(ctx, 6);                                       // 02E89054 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E8905C);  // 02E89058 bl coreinit.OSReport
    goto L_02E890D4;                                     // 02E8905C b 0x02E890D4
L_02E89060:
    lis(ctx, 9, 0x100B);                                 // 02E89060 lis r9,0x100B
    addi(ctx, 9, 9, 0x0000);                             // 02E89064 addi r9,r9,0x0
    lwz(ctx, mem, 5, 9, 4);                              // 02E89068 lwz r5,4(r9)
    lwz(ctx, mem, 6, 9, 8);                              // 02E8906C lwz r6,8(r9)
    or_(ctx, 7, 5, 6);                                   // 02E89070 or r7,r5,r6
    cmpwi(ctx, 0, 7, 0);                                 // 02E89074 cmpwi cr0,r7,0
    if (bc_true(ctx, 2)) goto L_02E890AC;                // 02E89078 beq cr0,0x02E890AC
    lwz(ctx, mem, 4, 9, 0);                              // 02E8907C lwz r4,0(r9)
    lfs(ctx, mem, 1, 9, 12);                             // 02E89080 lfs f1,12(r9)
    fctiwz(ctx, 1, 1);                                   // 02E89084 fctiwz f1,f1
    stfd(ctx, mem, 1, 1, 8);                             // 02E89088 stfd f1,8(r1)
    lwz(ctx, mem, 7, 1, 12);                             // 02E8908C lwz r7,12(r1)
    lis(ctx, 3, 0x1001);                                 // 02E89090 lis r3,0x1001
    addi(ctx, 3, 3, 0x1000);                             // 02E89094 addi r3,r3,0x1000
    crclr(ctx, 6);                                       // 02E89098 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E890A0);  // 02E8909C bl coreinit.OSReport
    addi(ctx, 30, 30, 1);                                // 02E890A0 addi r30,r30,1
    cmpwi(ctx, 0, 30, 4);                                // 02E890A4 cmpwi cr0,r30,4
    if (bc_true(ctx, 2)) goto L_02E890C0;                // 02E890A8 beq cr0,0x02E890C0
L_02E890AC:
    bl(ctx, mem, import_gx2_GX2SwapScanBuffers, 0x02E890B0);  // 02E890AC bl gx2.GX2SwapScanBuffers
    addi(ctx, 31, 31, 1);                                     // 02E890B0 addi r31,r31,1
    cmpwi(ctx, 0, 31, 600);                                   // 02E890B4 cmpwi cr0,r31,600
    if (bc_true(ctx, 2)) goto L_02E890C0;                     // 02E890B8 beq cr0,0x02E890C0
    goto L_02E8901C;                                          // 02E890BC b 0x02E8901C
L_02E890C0:
    mr(ctx, 4, 30);                                      // 02E890C0 mr r4,r30
    lis(ctx, 3, 0x1001);                                 // 02E890C4 lis r3,0x1001
    addi(ctx, 3, 3, 0x10C0);                             // 02E890C8 addi r3,r3,0x10C0
    crclr(ctx, 6);                                       // 02E890CC crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E890D4);  // 02E890D0 bl coreinit.OSReport
L_02E890D4:
    lwz(ctx, mem, 30, 1, 24);  // 02E890D4 lwz r30,24(r1)
    lwz(ctx, mem, 31, 1, 28);  // 02E890D8 lwz r31,28(r1)
    addi(ctx, 1, 1, 32);       // 02E890DC addi r1,r1,32
    lwz(ctx, mem, 0, 1, 4);    // 02E890E0 lwz r0,4(r1)
    mtlr(ctx, 0);              // 02E890E4 mtlr r0
    return;                    // 02E890E8 blr
}

namespace {
using namespace tnrx::sample::pads_feature;
constexpr uint32_t ha(uint32_t a) { return (a + 0x8000) >> 16; }
static_assert(kEntry == 0x02E89000, "the function of the layout");
static_assert(ha(kRecord) == 0x100B && (kRecord & 0xFFFF) == 0 && ha(kError) == 0x100B &&
                  (kError & 0xFFFF) == 0x0100,
              "the bss words the code names");
static_assert(ha(kChangeFormat) == 0x1001 && (kChangeFormat & 0xFFFF) == 0x1000 &&
                  (kFailFormat & 0xFFFF) == 0x1080 && (kDoneFormat & 0xFFFF) == 0x10C0,
              "the strings the code names");
static_assert(kChangesWanted == 4 && kReadLimit == 600, "the numbers the code names");
}  // namespace
