// The debugging-aids feature in the translated form (see code.cpp for the instructions).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// Starts the worker thread with kRounds, joins it and reports what it counted.
void guest_02e87000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                              // 02E87000 mflr r0
    stw(ctx, mem, 0, 1, 4);                                    // 02E87004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                                 // 02E87008 stwu r1,-16(r1)
    lis(ctx, 3, 0x1009);                                       // 02E8700C lis r3,0x1009
    addi(ctx, 3, 3, 0x0000);                                   // 02E87010 addi r3,r3,0x0
    lis(ctx, 4, 0x1004);                                       // 02E87014 lis r4,0x1004
    lwz(ctx, mem, 4, 4, 0x0300);                               // 02E87018 lwz r4,0x300(r4)
    li(ctx, 5, 30000);                                         // 02E8701C li r5,30000
    li(ctx, 6, 0);                                             // 02E87020 li r6,0
    lis(ctx, 7, 0x100A);                                       // 02E87024 lis r7,0x100A
    addi(ctx, 7, 7, 0x0000);                                   // 02E87028 addi r7,r7,0x0
    lis(ctx, 8, 0x0000);                                       // 02E8702C lis r8,0x0
    ori(ctx, 8, 8, 0xF000);                                    // 02E87030 ori r8,r8,0xF000
    li(ctx, 9, 16);                                            // 02E87034 li r9,16
    li(ctx, 10, 2);                                            // 02E87038 li r10,2
    bl(ctx, mem, import_coreinit_OSCreateThread, 0x02E87040);  // 02E8703C bl coreinit.OSCreateThread
    lis(ctx, 3, 0x1009);                                       // 02E87040 lis r3,0x1009
    addi(ctx, 3, 3, 0x0000);                                   // 02E87044 addi r3,r3,0x0
    bl(ctx, mem, import_coreinit_OSResumeThread, 0x02E8704C);  // 02E87048 bl coreinit.OSResumeThread
    lis(ctx, 3, 0x1009);                                       // 02E8704C lis r3,0x1009
    addi(ctx, 3, 3, 0x0000);                                   // 02E87050 addi r3,r3,0x0
    lis(ctx, 4, 0x1009);                                       // 02E87054 lis r4,0x1009
    addi(ctx, 4, 4, 0x0800);                                   // 02E87058 addi r4,r4,0x800
    bl(ctx, mem, import_coreinit_OSJoinThread, 0x02E87060);    // 02E8705C bl coreinit.OSJoinThread
    lis(ctx, 4, 0x1009);                                       // 02E87060 lis r4,0x1009
    lwz(ctx, mem, 4, 4, 0x0800);                               // 02E87064 lwz r4,0x800(r4)
    lis(ctx, 3, 0x1001);                                       // 02E87068 lis r3,0x1001
    addi(ctx, 3, 3, -0x7000);                                  // 02E8706C addi r3,r3,-0x7000
    crclr(ctx, 6);                                             // 02E87070 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E87078);        // 02E87074 bl coreinit.OSReport
    addi(ctx, 1, 1, 16);                                       // 02E87078 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                                    // 02E8707C lwz r0,4(r1)
    mtlr(ctx, 0);                                              // 02E87080 mtlr r0
    return;                                                    // 02E87084 blr
}

// The worker: r3 rounds, each reading the counter, kInner rounds of register work, and
// writing the counter plus one; returns the counter.
void guest_02e87100(GuestContext* ctx, uint8_t* mem) {
    mr(ctx, 5, 3);            // 02E87100 mr r5,r3
    lis(ctx, 8, 0x1009);      // 02E87104 lis r8,0x1009
    addi(ctx, 8, 8, 0x0900);  // 02E87108 addi r8,r8,0x900
L_02E8710C:
    cmpwi(ctx, 0, 5, 0);                   // 02E8710C cmpwi cr0,r5,0
    if (bc_true(ctx, 2)) goto L_02E87144;  // 02E87110 beq cr0,0x02E87144
    lwz(ctx, mem, 4, 8, 0);                // 02E87114 lwz r4,0(r8)
    li(ctx, 6, 0x7000);                    // 02E87118 li r6,0x7000
L_02E8711C:
    addi(ctx, 6, 6, -1);                   // 02E8711C addi r6,r6,-1
    addi(ctx, 7, 7, 3);                    // 02E87120 addi r7,r7,3
    ori(ctx, 7, 7, 0x0001);                // 02E87124 ori r7,r7,0x1
    cmpwi(ctx, 0, 6, 0);                   // 02E87128 cmpwi cr0,r6,0
    if (bc_true(ctx, 2)) goto L_02E87134;  // 02E8712C beq cr0,0x02E87134
    goto L_02E8711C;                       // 02E87130 b 0x02E8711C
L_02E87134:
    addi(ctx, 4, 4, 1);      // 02E87134 addi r4,r4,1
    stw(ctx, mem, 4, 8, 0);  // 02E87138 stw r4,0(r8)
    addi(ctx, 5, 5, -1);     // 02E8713C addi r5,r5,-1
    goto L_02E8710C;         // 02E87140 b 0x02E8710C
L_02E87144:
    lwz(ctx, mem, 3, 8, 0);  // 02E87144 lwz r3,0(r8)
    return;                  // 02E87148 blr
}
