// The graphics feature translated: GX2Init, kFrames rounds of clear, one textured
// triangle, scan-out and swap, a report.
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
    li(ctx, 4, 0);                                                       // 02E8A048 li r4,0
    bl(ctx, mem, import_gx2_GX2SetColorBuffer, 0x02E8A050);              // 02E8A04C bl gx2.GX2SetColorBuffer
    lis(ctx, 11, 0x1001);                                                // 02E8A050 lis r11,0x1001
    addi(ctx, 11, 11, 0x5080);                                           // 02E8A054 addi r11,r11,0x5080
    lfs(ctx, mem, 1, 11, 0);                                             // 02E8A058 lfs f1,0(r11)
    lfs(ctx, mem, 2, 11, 4);                                             // 02E8A05C lfs f2,4(r11)
    lfs(ctx, mem, 3, 11, 8);                                             // 02E8A060 lfs f3,8(r11)
    lfs(ctx, mem, 4, 11, 12);                                            // 02E8A064 lfs f4,12(r11)
    lfs(ctx, mem, 5, 11, 16);                                            // 02E8A068 lfs f5,16(r11)
    lfs(ctx, mem, 6, 11, 20);                                            // 02E8A06C lfs f6,20(r11)
    bl(ctx, mem, import_gx2_GX2SetViewport, 0x02E8A074);                 // 02E8A070 bl gx2.GX2SetViewport
    lis(ctx, 3, 0x1001);                                                 // 02E8A074 lis r3,0x1001
    addi(ctx, 3, 3, 0x51C0);                                             // 02E8A078 addi r3,r3,0x51C0
    bl(ctx, mem, import_gx2_GX2SetFetchShader, 0x02E8A080);              // 02E8A07C bl gx2.GX2SetFetchShader
    lis(ctx, 3, 0x1001);                                                 // 02E8A080 lis r3,0x1001
    addi(ctx, 3, 3, 0x5400);                                             // 02E8A084 addi r3,r3,0x5400
    bl(ctx, mem, import_gx2_GX2SetVertexShader, 0x02E8A08C);             // 02E8A088 bl gx2.GX2SetVertexShader
    lis(ctx, 3, 0x1001);                                                 // 02E8A08C lis r3,0x1001
    addi(ctx, 3, 3, 0x5500);                                             // 02E8A090 addi r3,r3,0x5500
    bl(ctx, mem, import_gx2_GX2SetPixelShader, 0x02E8A098);              // 02E8A094 bl gx2.GX2SetPixelShader
    li(ctx, 3, 0);                                                       // 02E8A098 li r3,0
    li(ctx, 4, 48);                                                      // 02E8A09C li r4,48
    li(ctx, 5, 16);                                                      // 02E8A0A0 li r5,16
    lis(ctx, 6, 0x1001);                                                 // 02E8A0A4 lis r6,0x1001
    addi(ctx, 6, 6, 0x5100);                                             // 02E8A0A8 addi r6,r6,0x5100
    bl(ctx, mem, import_gx2_GX2SetAttribBuffer, 0x02E8A0B0);             // 02E8A0AC bl gx2.GX2SetAttribBuffer
    li(ctx, 3, 0);                                                       // 02E8A0B0 li r3,0
    li(ctx, 4, 16);                                                      // 02E8A0B4 li r4,16
    lis(ctx, 5, 0x1001);                                                 // 02E8A0B8 lis r5,0x1001
    addi(ctx, 5, 5, 0x5140);                                             // 02E8A0BC addi r5,r5,0x5140
    bl(ctx, mem, import_gx2_GX2SetPixelUniformBlock, 0x02E8A0C4);        // 02E8A0C0 bl gx2.GX2SetPixelUniformBlock
    lis(ctx, 3, 0x1001);                                                 // 02E8A0C4 lis r3,0x1001
    addi(ctx, 3, 3, 0x5300);                                             // 02E8A0C8 addi r3,r3,0x5300
    li(ctx, 4, 0);                                                       // 02E8A0CC li r4,0
    bl(ctx, mem, import_gx2_GX2SetPixelTexture, 0x02E8A0D4);             // 02E8A0D0 bl gx2.GX2SetPixelTexture
    lis(ctx, 3, 0x1001);                                                 // 02E8A0D4 lis r3,0x1001
    addi(ctx, 3, 3, 0x5180);                                             // 02E8A0D8 addi r3,r3,0x5180
    li(ctx, 4, 0);                                                       // 02E8A0DC li r4,0
    bl(ctx, mem, import_gx2_GX2SetPixelSampler, 0x02E8A0E4);             // 02E8A0E0 bl gx2.GX2SetPixelSampler
    li(ctx, 3, 4);                                                       // 02E8A0E4 li r3,4
    li(ctx, 4, 3);                                                       // 02E8A0E8 li r4,3
    li(ctx, 5, 0);                                                       // 02E8A0EC li r5,0
    li(ctx, 6, 1);                                                       // 02E8A0F0 li r6,1
    bl(ctx, mem, import_gx2_GX2DrawEx, 0x02E8A0F8);                      // 02E8A0F4 bl gx2.GX2DrawEx
    lis(ctx, 3, 0x1004);                                                 // 02E8A0F8 lis r3,0x1004
    addi(ctx, 3, 3, 0x0600);                                             // 02E8A0FC addi r3,r3,0x600
    li(ctx, 4, 1);                                                       // 02E8A100 li r4,1
    bl(ctx, mem, import_gx2_GX2CopyColorBufferToScanBuffer, 0x02E8A108); // 02E8A104 bl gx2.GX2CopyColorBufferToScanBuffer
    bl(ctx, mem, import_gx2_GX2SwapScanBuffers, 0x02E8A10C);             // 02E8A108 bl gx2.GX2SwapScanBuffers
    addi(ctx, 31, 31, 1);                                                // 02E8A10C addi r31,r31,1
    cmpwi(ctx, 0, 31, 40);                                               // 02E8A110 cmpwi cr0,r31,40
    if (bc_true(ctx, 0)) goto L_02E8A01C;                                // 02E8A114 blt cr0,0x02E8A01C
    mr(ctx, 4, 31);                                                      // 02E8A118 mr r4,r31
    lis(ctx, 3, 0x1001);                                                 // 02E8A11C lis r3,0x1001
    addi(ctx, 3, 3, 0x5040);                                             // 02E8A120 addi r3,r3,0x5040
    crclr(ctx, 6);                                                       // 02E8A124 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E8A12C);                  // 02E8A128 bl coreinit.OSReport
    lwz(ctx, mem, 31, 1, 12);                                            // 02E8A12C lwz r31,12(r1)
    addi(ctx, 1, 1, 16);                                                 // 02E8A130 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                                              // 02E8A134 lwz r0,4(r1)
    mtlr(ctx, 0);                                                        // 02E8A138 mtlr r0
    return;                                                              // 02E8A13C blr
}
