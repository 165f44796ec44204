// The graphics feature translated: GX2Init, kFrames rounds of the scene (clear, depth
// buffer, one draw per surface from the draw table), the composition, scan-out and swap, a
// report.
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

void guest_02e8a000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                  // 02E8A000 mflr r0
    stw(ctx, mem, 0, 1, 4);                        // 02E8A004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -32);                     // 02E8A008 stwu r1,-32(r1)
    stw(ctx, mem, 29, 1, 20);                      // 02E8A00C stw r29,20(r1)
    stw(ctx, mem, 30, 1, 24);                      // 02E8A010 stw r30,24(r1)
    stw(ctx, mem, 31, 1, 28);                      // 02E8A014 stw r31,28(r1)
    li(ctx, 3, 0);                                 // 02E8A018 li r3,0
    bl(ctx, mem, import_gx2_GX2Init, 0x02E8A020);  // 02E8A01C bl gx2.GX2Init
    // Depth is z / w (0..1), whatever the device's clip range.
    li(ctx, 3, 1);  // 02E8A020 li r3,1
    li(ctx, 4, 1);  // 02E8A024 li r4,1
    li(ctx, 5, 1);  // 02E8A028 li r5,1
    bl(ctx, mem, import_gx2_GX2SetRasterizerClipControlEx,
       0x02E8A030);  // 02E8A02C bl gx2.GX2SetRasterizerClipControlEx
    li(ctx, 31, 0);  // 02E8A030 li r31,0
L_02E8A034:
    lis(ctx, 3, 0x1004);                                          // 02E8A034 lis r3,0x1004
    addi(ctx, 3, 3, 0x0600);                                      // 02E8A038 addi r3,r3,0x0600
    lis(ctx, 11, 0x1001);                                         // 02E8A03C lis r11,0x1001
    addi(ctx, 11, 11, 0x5000);                                    // 02E8A040 addi r11,r11,0x5000
    lfs(ctx, mem, 1, 11, 0);                                      // 02E8A044 lfs f1,0(r11)
    lfs(ctx, mem, 2, 11, 4);                                      // 02E8A048 lfs f2,4(r11)
    lfs(ctx, mem, 3, 11, 8);                                      // 02E8A04C lfs f3,8(r11)
    lfs(ctx, mem, 4, 11, 12);                                     // 02E8A050 lfs f4,12(r11)
    bl(ctx, mem, import_gx2_GX2ClearColor, 0x02E8A058);           // 02E8A054 bl gx2.GX2ClearColor
    lis(ctx, 3, 0x1001);                                          // 02E8A058 lis r3,0x1001
    addi(ctx, 3, 3, 0x5C80);                                      // 02E8A05C addi r3,r3,0x5C80
    lis(ctx, 11, 0x1001);                                         // 02E8A060 lis r11,0x1001
    addi(ctx, 11, 11, 0x50C0);                                    // 02E8A064 addi r11,r11,0x50C0
    lfs(ctx, mem, 1, 11, 0);                                      // 02E8A068 lfs f1,0(r11)
    li(ctx, 4, 0);                                                // 02E8A06C li r4,0
    li(ctx, 5, 1);                                                // 02E8A070 li r5,1
    bl(ctx, mem, import_gx2_GX2ClearDepthStencilEx, 0x02E8A078);  // 02E8A074 bl gx2.GX2ClearDepthStencilEx
    lis(ctx, 3, 0x1004);                                          // 02E8A078 lis r3,0x1004
    addi(ctx, 3, 3, 0x0600);                                      // 02E8A07C addi r3,r3,0x0600
    li(ctx, 4, 0);                                                // 02E8A080 li r4,0
    bl(ctx, mem, import_gx2_GX2SetColorBuffer, 0x02E8A088);       // 02E8A084 bl gx2.GX2SetColorBuffer
    lis(ctx, 3, 0x1001);                                          // 02E8A088 lis r3,0x1001
    addi(ctx, 3, 3, 0x5C80);                                      // 02E8A08C addi r3,r3,0x5C80
    bl(ctx, mem, import_gx2_GX2SetDepthBuffer, 0x02E8A094);       // 02E8A090 bl gx2.GX2SetDepthBuffer
    lis(ctx, 11, 0x1001);                                         // 02E8A094 lis r11,0x1001
    addi(ctx, 11, 11, 0x5080);                                    // 02E8A098 addi r11,r11,0x5080
    lfs(ctx, mem, 1, 11, 0);                                      // 02E8A09C lfs f1,0(r11)
    lfs(ctx, mem, 2, 11, 4);                                      // 02E8A0A0 lfs f2,4(r11)
    lfs(ctx, mem, 3, 11, 8);                                      // 02E8A0A4 lfs f3,8(r11)
    lfs(ctx, mem, 4, 11, 12);                                     // 02E8A0A8 lfs f4,12(r11)
    lfs(ctx, mem, 5, 11, 16);                                     // 02E8A0AC lfs f5,16(r11)
    lfs(ctx, mem, 6, 11, 20);                                     // 02E8A0B0 lfs f6,20(r11)
    bl(ctx, mem, import_gx2_GX2SetViewport, 0x02E8A0B8);          // 02E8A0B4 bl gx2.GX2SetViewport
    li(ctx, 3, 1);                                                // 02E8A0B8 li r3,1
    li(ctx, 4, 1);                                                // 02E8A0BC li r4,1
    li(ctx, 5, 1);                                                // 02E8A0C0 li r5,1
    bl(ctx, mem, import_gx2_GX2SetDepthOnlyControl, 0x02E8A0C8);  // 02E8A0C4 bl gx2.GX2SetDepthOnlyControl
    lis(ctx, 3, 0x1001);                                          // 02E8A0C8 lis r3,0x1001
    addi(ctx, 3, 3, 0x51C0);                                      // 02E8A0CC addi r3,r3,0x51C0
    bl(ctx, mem, import_gx2_GX2SetFetchShader, 0x02E8A0D4);       // 02E8A0D0 bl gx2.GX2SetFetchShader
    lis(ctx, 3, 0x1001);                                          // 02E8A0D4 lis r3,0x1001
    addi(ctx, 3, 3, 0x5400);                                      // 02E8A0D8 addi r3,r3,0x5400
    bl(ctx, mem, import_gx2_GX2SetVertexShader, 0x02E8A0E0);      // 02E8A0DC bl gx2.GX2SetVertexShader
    lis(ctx, 3, 0x1001);                                          // 02E8A0E0 lis r3,0x1001
    addi(ctx, 3, 3, 0x5500);                                      // 02E8A0E4 addi r3,r3,0x5500
    bl(ctx, mem, import_gx2_GX2SetPixelShader, 0x02E8A0EC);       // 02E8A0E8 bl gx2.GX2SetPixelShader
    lis(ctx, 3, 0x1001);                                          // 02E8A0EC lis r3,0x1001
    addi(ctx, 3, 3, 0x5300);                                      // 02E8A0F0 addi r3,r3,0x5300
    li(ctx, 4, 0);                                                // 02E8A0F4 li r4,0
    bl(ctx, mem, import_gx2_GX2SetPixelTexture, 0x02E8A0FC);      // 02E8A0F8 bl gx2.GX2SetPixelTexture
    lis(ctx, 3, 0x1001);                                          // 02E8A0FC lis r3,0x1001
    addi(ctx, 3, 3, 0x5180);                                      // 02E8A100 addi r3,r3,0x5180
    li(ctx, 4, 0);                                                // 02E8A104 li r4,0
    bl(ctx, mem, import_gx2_GX2SetPixelSampler, 0x02E8A10C);      // 02E8A108 bl gx2.GX2SetPixelSampler
    lis(ctx, 30, 0x1001);                                         // 02E8A10C lis r30,0x1001
    addi(ctx, 30, 30, 0x5E80);                                    // 02E8A110 addi r30,r30,0x5E80
    li(ctx, 29, 0);                                               // 02E8A114 li r29,0
L_02E8A118:
    li(ctx, 3, 0);                                                 // 02E8A118 li r3,0
    lwz(ctx, mem, 4, 30, 12);                                      // 02E8A11C lwz r4,12(r30)
    li(ctx, 5, 16);                                                // 02E8A120 li r5,16
    lwz(ctx, mem, 6, 30, 4);                                       // 02E8A124 lwz r6,4(r30)
    bl(ctx, mem, import_gx2_GX2SetAttribBuffer, 0x02E8A12C);       // 02E8A128 bl gx2.GX2SetAttribBuffer
    li(ctx, 3, 0);                                                 // 02E8A12C li r3,0
    li(ctx, 4, 16);                                                // 02E8A130 li r4,16
    lwz(ctx, mem, 5, 30, 0);                                       // 02E8A134 lwz r5,0(r30)
    bl(ctx, mem, import_gx2_GX2SetPixelUniformBlock, 0x02E8A13C);  // 02E8A138 bl gx2.GX2SetPixelUniformBlock
    li(ctx, 3, 4);                                                 // 02E8A13C li r3,4
    lwz(ctx, mem, 4, 30, 8);                                       // 02E8A140 lwz r4,8(r30)
    li(ctx, 5, 0);                                                 // 02E8A144 li r5,0
    li(ctx, 6, 1);                                                 // 02E8A148 li r6,1
    bl(ctx, mem, import_gx2_GX2DrawEx, 0x02E8A150);                // 02E8A14C bl gx2.GX2DrawEx
    addi(ctx, 30, 30, 16);                                         // 02E8A150 addi r30,r30,16
    addi(ctx, 29, 29, 1);                                          // 02E8A154 addi r29,r29,1
    cmpwi(ctx, 0, 29, 4);                                          // 02E8A158 cmpwi cr0,r29,4
    if (bc_true(ctx, 0)) goto L_02E8A118;                          // 02E8A15C blt cr0,0x02E8A118
    lis(ctx, 3, 0x1001);                                           // 02E8A160 lis r3,0x1001
    addi(ctx, 3, 3, 0x5C00);                                       // 02E8A164 addi r3,r3,0x5C00
    li(ctx, 4, 0);                                                 // 02E8A168 li r4,0
    bl(ctx, mem, import_gx2_GX2SetColorBuffer, 0x02E8A170);        // 02E8A16C bl gx2.GX2SetColorBuffer
    li(ctx, 3, 0);                                                 // 02E8A170 li r3,0
    li(ctx, 4, 0);                                                 // 02E8A174 li r4,0
    li(ctx, 5, 1);                                                 // 02E8A178 li r5,1
    bl(ctx, mem, import_gx2_GX2SetDepthOnlyControl, 0x02E8A180);   // 02E8A17C bl gx2.GX2SetDepthOnlyControl
    lis(ctx, 11, 0x1001);                                          // 02E8A180 lis r11,0x1001
    addi(ctx, 11, 11, 0x50A0);                                     // 02E8A184 addi r11,r11,0x50A0
    lfs(ctx, mem, 1, 11, 0);                                       // 02E8A188 lfs f1,0(r11)
    lfs(ctx, mem, 2, 11, 4);                                       // 02E8A18C lfs f2,4(r11)
    lfs(ctx, mem, 3, 11, 8);                                       // 02E8A190 lfs f3,8(r11)
    lfs(ctx, mem, 4, 11, 12);                                      // 02E8A194 lfs f4,12(r11)
    lfs(ctx, mem, 5, 11, 16);                                      // 02E8A198 lfs f5,16(r11)
    lfs(ctx, mem, 6, 11, 20);                                      // 02E8A19C lfs f6,20(r11)
    bl(ctx, mem, import_gx2_GX2SetViewport, 0x02E8A1A4);           // 02E8A1A0 bl gx2.GX2SetViewport
    lis(ctx, 3, 0x1001);                                           // 02E8A1A4 lis r3,0x1001
    addi(ctx, 3, 3, 0x5D80);                                       // 02E8A1A8 addi r3,r3,0x5D80
    li(ctx, 4, 0);                                                 // 02E8A1AC li r4,0
    bl(ctx, mem, import_gx2_GX2SetPixelTexture, 0x02E8A1B4);       // 02E8A1B0 bl gx2.GX2SetPixelTexture
    li(ctx, 3, 0);                                                 // 02E8A1B4 li r3,0
    li(ctx, 4, 48);                                                // 02E8A1B8 li r4,48
    li(ctx, 5, 16);                                                // 02E8A1BC li r5,16
    lis(ctx, 6, 0x1001);                                           // 02E8A1C0 lis r6,0x1001
    addi(ctx, 6, 6, 0x5100);                                       // 02E8A1C4 addi r6,r6,0x5100
    bl(ctx, mem, import_gx2_GX2SetAttribBuffer, 0x02E8A1CC);       // 02E8A1C8 bl gx2.GX2SetAttribBuffer
    li(ctx, 3, 0);                                                 // 02E8A1CC li r3,0
    li(ctx, 4, 16);                                                // 02E8A1D0 li r4,16
    lis(ctx, 5, 0x1001);                                           // 02E8A1D4 lis r5,0x1001
    addi(ctx, 5, 5, 0x5140);                                       // 02E8A1D8 addi r5,r5,0x5140
    bl(ctx, mem, import_gx2_GX2SetPixelUniformBlock, 0x02E8A1E0);  // 02E8A1DC bl gx2.GX2SetPixelUniformBlock
    li(ctx, 3, 4);                                                 // 02E8A1E0 li r3,4
    li(ctx, 4, 3);                                                 // 02E8A1E4 li r4,3
    li(ctx, 5, 0);                                                 // 02E8A1E8 li r5,0
    li(ctx, 6, 1);                                                 // 02E8A1EC li r6,1
    bl(ctx, mem, import_gx2_GX2DrawEx, 0x02E8A1F4);                // 02E8A1F0 bl gx2.GX2DrawEx
    lis(ctx, 3, 0x1001);                                           // 02E8A1F4 lis r3,0x1001
    addi(ctx, 3, 3, 0x5C00);                                       // 02E8A1F8 addi r3,r3,0x5C00
    li(ctx, 4, 1);                                                 // 02E8A1FC li r4,1
    bl(ctx, mem, import_gx2_GX2CopyColorBufferToScanBuffer,
       0x02E8A204);  // 02E8A200 bl gx2.GX2CopyColorBufferToScanBuffer
    bl(ctx, mem, import_gx2_GX2SwapScanBuffers, 0x02E8A208);  // 02E8A204 bl gx2.GX2SwapScanBuffers
    addi(ctx, 31, 31, 1);                                     // 02E8A208 addi r31,r31,1
    cmpwi(ctx, 0, 31, 40);                                    // 02E8A20C cmpwi cr0,r31,40
    if (bc_true(ctx, 0)) goto L_02E8A034;                     // 02E8A210 blt cr0,0x02E8A034
    mr(ctx, 4, 31);                                           // 02E8A214 mr r4,r31
    lis(ctx, 3, 0x1001);                                      // 02E8A218 lis r3,0x1001
    addi(ctx, 3, 3, 0x5040);                                  // 02E8A21C addi r3,r3,0x5040
    crclr(ctx, 6);                                            // 02E8A220 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E8A228);       // 02E8A224 bl coreinit.OSReport
    lwz(ctx, mem, 29, 1, 20);                                 // 02E8A228 lwz r29,20(r1)
    lwz(ctx, mem, 30, 1, 24);                                 // 02E8A22C lwz r30,24(r1)
    lwz(ctx, mem, 31, 1, 28);                                 // 02E8A230 lwz r31,28(r1)
    addi(ctx, 1, 1, 32);                                      // 02E8A234 addi r1,r1,32
    lwz(ctx, mem, 0, 1, 4);                                   // 02E8A238 lwz r0,4(r1)
    mtlr(ctx, 0);                                             // 02E8A23C mtlr r0
    return;                                                   // 02E8A240 blr
}
