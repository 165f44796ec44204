// The soak feature's guest function in the translated form (the executable's .text holds
// the same instructions, from code.cpp).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// entry: without /vol/save/common/soak returns at once; with it runs rounds of the files,
// sound and graphics features, each round reported, until the host ends the run.
void guest_02e8b000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                         // 02E8B000 mflr r0
    stw(ctx, mem, 0, 1, 4);                               // 02E8B004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                            // 02E8B008 stwu r1,-16(r1)
    stw(ctx, mem, 31, 1, 12);                             // 02E8B00C stw r31,12(r1)
    li(ctx, 3, 0);                                        // 02E8B010 li r3,0
    li(ctx, 4, 0);                                        // 02E8B014 li r4,0
    lis(ctx, 5, 0x1002);                                  // 02E8B018 lis r5,0x1002
    addi(ctx, 5, 5, -0x7000);                             // 02E8B01C addi r5,r5,-0x7000
    lis(ctx, 6, 0x100D);                                  // 02E8B020 lis r6,0x100D
    addi(ctx, 6, 6, 0x0000);                              // 02E8B024 addi r6,r6,0x0
    li(ctx, 7, -1);                                       // 02E8B028 li r7,-1
    bl(ctx, mem, import_coreinit_FSGetStat, 0x02E8B030);  // 02E8B02C bl coreinit.FSGetStat
    cmpwi(ctx, 0, 3, 0);                                  // 02E8B030 cmpwi cr0,r3,0
    if (bc_true(ctx, 2)) goto L_02E8B03C;                 // 02E8B034 beq cr0,0x02E8B03C
    goto L_02E8B078;                                      // 02E8B038 b 0x02E8B078
L_02E8B03C:
    li(ctx, 31, 0);  // 02E8B03C li r31,0
L_02E8B040:
    addi(ctx, 31, 31, 1);                                // 02E8B040 addi r31,r31,1
    mr(ctx, 4, 31);                                      // 02E8B044 mr r4,r31
    lis(ctx, 3, 0x1002);                                 // 02E8B048 lis r3,0x1002
    addi(ctx, 3, 3, -0x6FC0);                            // 02E8B04C addi r3,r3,-0x6FC0
    crclr(ctx, 6);                                       // 02E8B050 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E8B058);  // 02E8B054 bl coreinit.OSReport
    bl(ctx, mem, guest_02e85000, 0x02E8B05C);            // 02E8B058 bl 0x02E85000
    li(ctx, 0, 0);                                       // 02E8B05C li r0,0
    lis(ctx, 9, 0x100A);                                 // 02E8B060 lis r9,0x100A
    addi(ctx, 9, 9, 0x0100);                             // 02E8B064 addi r9,r9,0x100
    stw(ctx, mem, 0, 9, 0);                              // 02E8B068 stw r0,0(r9)
    bl(ctx, mem, guest_02e88000, 0x02E8B070);            // 02E8B06C bl 0x02E88000
    bl(ctx, mem, guest_02e8a000, 0x02E8B074);            // 02E8B070 bl 0x02E8A000
    goto L_02E8B040;                                     // 02E8B074 b 0x02E8B040
L_02E8B078:
    lwz(ctx, mem, 31, 1, 12);  // 02E8B078 lwz r31,12(r1)
    addi(ctx, 1, 1, 16);       // 02E8B07C addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);    // 02E8B080 lwz r0,4(r1)
    mtlr(ctx, 0);              // 02E8B084 mtlr r0
    return;                    // 02E8B088 blr
}
