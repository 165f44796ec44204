// The graphics feature translated: GX2Init, kFrames rounds of clear, scan-out and swap, a report.
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

void guest_02e8a000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                                        // 02E8A000 mflr r0
    stw(ctx, mem, 0, 1, 4);                                              // 02E8A004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                                           // 02E8A008 stwu r1,-16(r1)
    stw(ctx, mem, 31, 1, 12);                                            // 02E8A00C stw r31,12(r1)
    li(ctx, 3, 0);                                                       // 02E8A010 li r3,0
    bl(ctx, mem, import_gx2_GX2Init, 0x02E8A018);                        // 02E8A014 bl gx2.GX2Init
    li(ctx, 31, 0);                                                      // 02E8A018 li r31,0
L_02E8A01C:
    lis(ctx, 3, 0x1004);                                                 // 02E8A01C lis r3,0x1004
    addi(ctx, 3, 3, 0x0600);                                             // 02E8A020 addi r3,r3,0x600
    lis(ctx, 11, 0x1001);                                                // 02E8A024 lis r11,0x1001
    addi(ctx, 11, 11, 0x5000);                                           // 02E8A028 addi r11,r11,0x5000
    lfs(ctx, mem, 1, 11, 0);                                             // 02E8A02C lfs f1,0(r11)
    lfs(ctx, mem, 2, 11, 4);                                             // 02E8A030 lfs f2,4(r11)
    lfs(ctx, mem, 3, 11, 8);                                             // 02E8A034 lfs f3,8(r11)
    lfs(ctx, mem, 4, 11, 12);                                            // 02E8A038 lfs f4,12(r11)
    bl(ctx, mem, import_gx2_GX2ClearColor, 0x02E8A040);                  // 02E8A03C bl gx2.GX2ClearColor
    lis(ctx, 3, 0x1004);                                                 // 02E8A040 lis r3,0x1004
    addi(ctx, 3, 3, 0x0600);                                             // 02E8A044 addi r3,r3,0x600
    li(ctx, 4, 1);                                                       // 02E8A048 li r4,1
    bl(ctx, mem, import_gx2_GX2CopyColorBufferToScanBuffer, 0x02E8A050); // 02E8A04C bl gx2.GX2CopyColorBufferToScanBuffer
    bl(ctx, mem, import_gx2_GX2SwapScanBuffers, 0x02E8A054);             // 02E8A050 bl gx2.GX2SwapScanBuffers
    addi(ctx, 31, 31, 1);                                                // 02E8A054 addi r31,r31,1
    cmpwi(ctx, 0, 31, 40);                                               // 02E8A058 cmpwi cr0,r31,40
    if (bc_true(ctx, 0)) goto L_02E8A01C;                                // 02E8A05C blt cr0,0x02E8A01C
    mr(ctx, 4, 31);                                                      // 02E8A060 mr r4,r31
    lis(ctx, 3, 0x1001);                                                 // 02E8A064 lis r3,0x1001
    addi(ctx, 3, 3, 0x5040);                                             // 02E8A068 addi r3,r3,0x5040
    crclr(ctx, 6);                                                       // 02E8A06C crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E8A074);                  // 02E8A070 bl coreinit.OSReport
    lwz(ctx, mem, 31, 1, 12);                                            // 02E8A074 lwz r31,12(r1)
    addi(ctx, 1, 1, 16);                                                 // 02E8A078 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                                              // 02E8A07C lwz r0,4(r1)
    mtlr(ctx, 0);                                                        // 02E8A080 mtlr r0
    return;                                                              // 02E8A084 blr
}
