// A translation for the end of a run while other guest threads still run: the entry
// starts a guest thread that keeps writing to its guest stack, lets it run, then exits
// with 4. The run must end with 4: nothing that thread uses may be torn down under it.
// Same executable digest as the sample title, so that the sample's dump validates.
#include "runtime/guest_abi.h"
#include "tests/fixtures/fixture_tables.h"

using namespace tnrx::ops;

TNRX_DECLARE_GUEST_FUNCTION(02e84370);
TNRX_DECLARE_GUEST_FUNCTION(02e84500);

void guest_02e84370(GuestContext* ctx, uint8_t* mem) {
    lis(ctx, 3, 0x1000);                                       // 02E84370 lis r3,0x1000
    addi(ctx, 3, 3, 0x2000);                                   // 02E84374 addi r3,r3,0x2000
    lis(ctx, 4, 0x02E8);                                       // 02E84378 lis r4,0x02E8
    ori(ctx, 4, 4, 0x4500);                                    // 02E8437C ori r4,r4,0x4500
    li(ctx, 5, 0);                                             // 02E84380 li r5,0
    li(ctx, 6, 0);                                             // 02E84384 li r6,0
    lis(ctx, 7, 0x1002);                                       // 02E84388 lis r7,0x1002
    addi(ctx, 7, 7, 0x2000);                                   // 02E8438C addi r7,r7,0x2000
    lis(ctx, 8, 0x0001);                                       // 02E84390 lis r8,0x1
    li(ctx, 9, 16);                                            // 02E84394 li r9,16
    li(ctx, 10, 2);                                            // 02E84398 li r10,2
    bl(ctx, mem, import_coreinit_OSCreateThread, 0x02E843A0);  // 02E8439C bl coreinit.OSCreateThread
    lis(ctx, 3, 0x1000);                                       // 02E843A0 lis r3,0x1000
    addi(ctx, 3, 3, 0x2000);                                   // 02E843A4 addi r3,r3,0x2000
    bl(ctx, mem, import_coreinit_OSResumeThread, 0x02E843AC);  // 02E843A8 bl coreinit.OSResumeThread
    li(ctx, 3, 0);                                             // 02E843AC li r3,0
    lis(ctx, 4, 0x0004);                                       // 02E843B0 lis r4,0x4
    ori(ctx, 4, 4, 0xBDFD);                                    // 02E843B4 ori r4,r4,0xBDFD (5 ms)
    bl(ctx, mem, import_coreinit_OSSleepTicks, 0x02E843BC);    // 02E843B8 bl coreinit.OSSleepTicks
    li(ctx, 3, 4);                                             // 02E843BC li r3,4
    bl(ctx, mem, import_coreinit_exit, 0x02E843C4);            // 02E843C0 bl coreinit.exit
    return;                                                    // 02E843C4 blr
}

void guest_02e84500(GuestContext* ctx, uint8_t* mem) {
L_02E84500:
    stw(ctx, mem, 3, 1, -16);  // 02E84500 stw r3,-16(r1)
    addi(ctx, 3, 3, 1);        // 02E84504 addi r3,r3,1
    goto L_02E84500;           // 02E84508 b 0x02E84500
}

TNRX_FIXTURE_FUNCTION_TABLE({0x02E84370, guest_02e84370}, {0x02E84500, guest_02e84500});
TNRX_FIXTURE_IMPORT_TABLE();
