// The sample title's guest code in the form the recompiler emits: one host function per
// guest entry, one helper per guest instruction, lr set before every call, import stubs
// called directly and indirect calls through call_guest. The comment beside each line is
// the guest instruction at that address; the executable's .text holds the same code.
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// __rpx_start: reports its arguments, runs a guest thread and joins it, uses the default
// heap, then exits with a code of its own.
void guest_02e84370(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);               // 02E84370 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E84374 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -32);  // 02E84378 stwu r1,-32(r1)
    stw(ctx, mem, 31, 1, 28);   // 02E8437C stw r31,28(r1)
    stw(ctx, mem, 30, 1, 24);   // 02E84380 stw r30,24(r1)
    mr(ctx, 31, 3);             // 02E84384 mr r31,r3
    mr(ctx, 30, 4);             // 02E84388 mr r30,r4
    bl(ctx, mem, import_nn_uds___sti___11_uds_Api_cpp_f5d9abb2,
       0x02E84390);  // 02E8438C bl nn_uds.__sti___11_uds_Api_cpp_f5d9abb2
    bl(ctx, mem, import_coreinit_OSIsDebuggerInitialized,
       0x02E84394);                        // 02E84390 bl coreinit.OSIsDebuggerInitialized
    cmpwi(ctx, 0, 3, 0);                   // 02E84394 cmpwi cr0,r3,0
    if (bc_true(ctx, 2)) goto L_02E843A0;  // 02E84398 beq cr0,0x02E843A0
    trap(0x02E8439C);                      // 02E8439C trap
L_02E843A0:
    lis(ctx, 3, 0x1000);                                       // 02E843A0 lis r3,0x1000
    addi(ctx, 3, 3, 0x0000);                                   // 02E843A4 addi r3,r3,0x0
    mr(ctx, 4, 31);                                            // 02E843A8 mr r4,r31
    lwz(ctx, mem, 5, 30, 0);                                   // 02E843AC lwz r5,0(r30)
    addi(ctx, 6, 1, 32);                                       // 02E843B0 addi r6,r1,32
    crclr(ctx, 6);                                             // 02E843B4 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E843BC);        // 02E843B8 bl coreinit.OSReport
    lis(ctx, 3, 0x1005);                                       // 02E843BC lis r3,0x1005
    addi(ctx, 3, 3, 0x0000);                                   // 02E843C0 addi r3,r3,0x0
    lis(ctx, 4, 0x1004);                                       // 02E843C4 lis r4,0x1004
    lwz(ctx, mem, 4, 4, 0x0000);                               // 02E843C8 lwz r4,0(r4)
    li(ctx, 5, 5);                                             // 02E843CC li r5,5
    lis(ctx, 6, 0x1000);                                       // 02E843D0 lis r6,0x1000
    addi(ctx, 6, 6, 0x0140);                                   // 02E843D4 addi r6,r6,0x140
    lis(ctx, 7, 0x1007);                                       // 02E843D8 lis r7,0x1007
    addi(ctx, 7, 7, 0x0000);                                   // 02E843DC addi r7,r7,0x0
    lis(ctx, 8, 0x0001);                                       // 02E843E0 lis r8,0x1
    li(ctx, 9, 16);                                            // 02E843E4 li r9,16
    li(ctx, 10, 2);                                            // 02E843E8 li r10,2
    bl(ctx, mem, import_coreinit_OSCreateThread, 0x02E843F0);  // 02E843EC bl coreinit.OSCreateThread
    cmpwi(ctx, 0, 3, 0);                                       // 02E843F0 cmpwi cr0,r3,0
    if (bc_true(ctx, 2)) goto L_02E84494;                      // 02E843F4 beq cr0,0x02E84494
    lis(ctx, 3, 0x1005);                                       // 02E843F8 lis r3,0x1005
    addi(ctx, 3, 3, 0x0000);                                   // 02E843FC addi r3,r3,0x0
    bl(ctx, mem, import_coreinit_OSResumeThread, 0x02E84404);  // 02E84400 bl coreinit.OSResumeThread
    lis(ctx, 3, 0x1005);                                       // 02E84404 lis r3,0x1005
    addi(ctx, 3, 3, 0x0000);                                   // 02E84408 addi r3,r3,0x0
    lis(ctx, 4, 0x1005);                                       // 02E8440C lis r4,0x1005
    addi(ctx, 4, 4, 0x0800);                                   // 02E84410 addi r4,r4,0x800
    bl(ctx, mem, import_coreinit_OSJoinThread, 0x02E84418);    // 02E84414 bl coreinit.OSJoinThread
    lis(ctx, 4, 0x1005);                                       // 02E84418 lis r4,0x1005
    lwz(ctx, mem, 4, 4, 0x0800);                               // 02E8441C lwz r4,0x800(r4)
    lis(ctx, 3, 0x1000);                                       // 02E84420 lis r3,0x1000
    addi(ctx, 3, 3, 0x0080);                                   // 02E84424 addi r3,r3,0x80
    crclr(ctx, 6);                                             // 02E84428 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E84430);        // 02E8442C bl coreinit.OSReport
    lis(ctx, 11, -16384);                                      // 02E84430 lis r11,0xC000
    lwz(ctx, mem, 12, 11, 0x7F88);                             // 02E84434 lwz r12,0x7F88(r11)
    li(ctx, 3, 256);                                           // 02E84438 li r3,256
    mtctr(ctx, 12);                                            // 02E8443C mtctr r12
    bctrl(ctx, mem, 0x02E84444);                               // 02E84440 bctrl
    mr(ctx, 31, 3);                                            // 02E84444 mr r31,r3
    cmpwi(ctx, 0, 31, 0);                                      // 02E84448 cmpwi cr0,r31,0
    if (bc_true(ctx, 2)) goto L_02E84494;                      // 02E8444C beq cr0,0x02E84494
    lis(ctx, 9, 0x5AFE);                                       // 02E84450 lis r9,0x5AFE
    ori(ctx, 9, 9, 0xF00D);                                    // 02E84454 ori r9,r9,0xF00D
    stw(ctx, mem, 9, 31, 0);                                   // 02E84458 stw r9,0(r31)
    lwz(ctx, mem, 5, 31, 0);                                   // 02E8445C lwz r5,0(r31)
    mr(ctx, 4, 31);                                            // 02E84460 mr r4,r31
    lis(ctx, 3, 0x1000);                                       // 02E84464 lis r3,0x1000
    addi(ctx, 3, 3, 0x00C0);                                   // 02E84468 addi r3,r3,0xC0
    crclr(ctx, 6);                                             // 02E8446C crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E84474);        // 02E84470 bl coreinit.OSReport
    lis(ctx, 11, -16384);                                      // 02E84474 lis r11,0xC000
    lwz(ctx, mem, 12, 11, 0x7F98);                             // 02E84478 lwz r12,0x7F98(r11)
    mr(ctx, 3, 31);                                            // 02E8447C mr r3,r31
    mtctr(ctx, 12);                                            // 02E84480 mtctr r12
    bctrl(ctx, mem, 0x02E84488);                               // 02E84484 bctrl
    bl(ctx, mem, guest_02e84600, 0x02E8448C);                  // 02E84488 bl 0x02E84600
    li(ctx, 31, 7);                                            // 02E8448C li r31,7
    goto L_02E84498;                                           // 02E84490 b 0x02E84498
L_02E84494:
    li(ctx, 31, 1);  // 02E84494 li r31,1
L_02E84498:
    lis(ctx, 3, 0x1000);                                 // 02E84498 lis r3,0x1000
    addi(ctx, 3, 3, 0x0100);                             // 02E8449C addi r3,r3,0x100
    mr(ctx, 4, 31);                                      // 02E844A0 mr r4,r31
    crclr(ctx, 6);                                       // 02E844A4 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E844AC);  // 02E844A8 bl coreinit.OSReport
    mr(ctx, 3, 31);                                      // 02E844AC mr r3,r31
    bl(ctx, mem, import_coreinit_exit, 0x02E844B4);      // 02E844B0 bl coreinit.exit
    lwz(ctx, mem, 30, 1, 24);                            // 02E844B4 lwz r30,24(r1)
    lwz(ctx, mem, 31, 1, 28);                            // 02E844B8 lwz r31,28(r1)
    addi(ctx, 1, 1, 32);                                 // 02E844BC addi r1,r1,32
    lwz(ctx, mem, 0, 1, 4);                              // 02E844C0 lwz r0,4(r1)
    mtlr(ctx, 0);                                        // 02E844C4 mtlr r0
    return;                                              // 02E844C8 blr
}

// The guest thread: reports its two arguments and returns 42.
void guest_02e84500(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                        // 02E84500 mflr r0
    stw(ctx, mem, 0, 1, 4);                              // 02E84504 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                           // 02E84508 stwu r1,-16(r1)
    mr(ctx, 5, 4);                                       // 02E8450C mr r5,r4
    mr(ctx, 4, 3);                                       // 02E84510 mr r4,r3
    lis(ctx, 3, 0x1000);                                 // 02E84514 lis r3,0x1000
    addi(ctx, 3, 3, 0x0040);                             // 02E84518 addi r3,r3,0x40
    crclr(ctx, 6);                                       // 02E8451C crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E84524);  // 02E84520 bl coreinit.OSReport
    li(ctx, 3, 42);                                      // 02E84524 li r3,42
    addi(ctx, 1, 1, 16);                                 // 02E84528 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                              // 02E8452C lwz r0,4(r1)
    mtlr(ctx, 0);                                        // 02E84530 mtlr r0
    return;                                              // 02E84534 blr
}

// run_features: calls the entry of each feature in the feature table, in slot order, until
// the table's zero word.
void guest_02e84600(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);               // 02E84600 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E84604 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);  // 02E84608 stwu r1,-16(r1)
    stw(ctx, mem, 31, 1, 12);   // 02E8460C stw r31,12(r1)
    lis(ctx, 31, 0x1004);       // 02E84610 lis r31,0x1004
    addi(ctx, 31, 31, 0x0010);  // 02E84614 addi r31,r31,0x10
L_02E84618:
    lwz(ctx, mem, 12, 31, 0);              // 02E84618 lwz r12,0(r31)
    cmpwi(ctx, 0, 12, 0);                  // 02E8461C cmpwi cr0,r12,0
    if (bc_true(ctx, 2)) goto L_02E84634;  // 02E84620 beq cr0,0x02E84634
    mtctr(ctx, 12);                        // 02E84624 mtctr r12
    bctrl(ctx, mem, 0x02E8462C);           // 02E84628 bctrl
    addi(ctx, 31, 31, 4);                  // 02E8462C addi r31,r31,4
    goto L_02E84618;                       // 02E84630 b 0x02E84618
L_02E84634:
    lwz(ctx, mem, 31, 1, 12);  // 02E84634 lwz r31,12(r1)
    addi(ctx, 1, 1, 16);       // 02E84638 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);    // 02E8463C lwz r0,4(r1)
    mtlr(ctx, 0);              // 02E84640 mtlr r0
    return;                    // 02E84644 blr
}
