// The system feature's guest functions in the translated form (the executable's .text
// holds the same instructions, from code.cpp).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// entry: arms an alarm that fires twice and waits for it, then acquires nn_act.rpl and
// calls its GetPersistentId through the address OSDynLoad_FindExport gave.
void guest_02e86000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                                  // 02E86000 mflr r0
    stw(ctx, mem, 0, 1, 4);                                        // 02E86004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                                     // 02E86008 stwu r1,-16(r1)
    lis(ctx, 3, 0x1008);                                           // 02E8600C lis r3,0x1008
    addi(ctx, 3, 3, 0x0100);                                       // 02E86010 addi r3,r3,0x100
    li(ctx, 4, 0);                                                 // 02E86014 li r4,0
    li(ctx, 5, 1);                                                 // 02E86018 li r5,1
    bl(ctx, mem, import_coreinit_OSInitEvent, 0x02E86020);         // 02E8601C bl coreinit.OSInitEvent
    lis(ctx, 3, 0x1008);                                           // 02E86020 lis r3,0x1008
    addi(ctx, 3, 3, 0x0000);                                       // 02E86024 addi r3,r3,0x0
    bl(ctx, mem, import_coreinit_OSCreateAlarm, 0x02E8602C);       // 02E86028 bl coreinit.OSCreateAlarm
    lis(ctx, 3, 0x1008);                                           // 02E8602C lis r3,0x1008
    addi(ctx, 3, 3, 0x0000);                                       // 02E86030 addi r3,r3,0x0
    li(ctx, 4, 0x5A17);                                            // 02E86034 li r4,0x5A17
    bl(ctx, mem, import_coreinit_OSSetAlarmUserData, 0x02E8603C);  // 02E86038 bl coreinit.OSSetAlarmUserData
    lis(ctx, 3, 0x1008);                                           // 02E8603C lis r3,0x1008
    addi(ctx, 3, 3, 0x0000);                                       // 02E86040 addi r3,r3,0x0
    li(ctx, 5, 0);                                                 // 02E86044 li r5,0
    lis(ctx, 6, 0x0009);                                           // 02E86048 lis r6,0x9
    ori(ctx, 6, 6, 0x7BFA);                                        // 02E8604C ori r6,r6,0x7BFA
    lis(ctx, 7, 0x02E8);                                           // 02E86050 lis r7,0x2E8
    addi(ctx, 7, 7, 0x6200);                                       // 02E86054 addi r7,r7,0x6200
    bl(ctx, mem, import_coreinit_OSSetAlarm, 0x02E8605C);          // 02E86058 bl coreinit.OSSetAlarm
    lis(ctx, 3, 0x1008);                                           // 02E8605C lis r3,0x1008
    addi(ctx, 3, 3, 0x0100);                                       // 02E86060 addi r3,r3,0x100
    bl(ctx, mem, import_coreinit_OSWaitEvent, 0x02E86068);         // 02E86064 bl coreinit.OSWaitEvent
    lis(ctx, 3, 0x1000);                                           // 02E86068 lis r3,0x1000
    addi(ctx, 3, 3, 0x5040);                                       // 02E8606C addi r3,r3,0x5040
    lis(ctx, 4, 0x1008);                                           // 02E86070 lis r4,0x1008
    addi(ctx, 4, 4, 0x0210);                                       // 02E86074 addi r4,r4,0x210
    bl(ctx, mem, import_coreinit_OSDynLoad_Acquire, 0x02E8607C);   // 02E86078 bl coreinit.OSDynLoad_Acquire
    lis(ctx, 3, 0x1008);                                           // 02E8607C lis r3,0x1008
    lwz(ctx, mem, 3, 3, 0x0210);                                   // 02E86080 lwz r3,0x210(r3)
    li(ctx, 4, 0);                                                 // 02E86084 li r4,0
    lis(ctx, 5, 0x1000);                                           // 02E86088 lis r5,0x1000
    addi(ctx, 5, 5, 0x5060);                                       // 02E8608C addi r5,r5,0x5060
    lis(ctx, 6, 0x1008);                                           // 02E86090 lis r6,0x1008
    addi(ctx, 6, 6, 0x0214);                                       // 02E86094 addi r6,r6,0x214
    bl(ctx, mem, import_coreinit_OSDynLoad_FindExport,
       0x02E8609C);                                      // 02E86098 bl coreinit.OSDynLoad_FindExport
    lis(ctx, 12, 0x1008);                                // 02E8609C lis r12,0x1008
    lwz(ctx, mem, 12, 12, 0x0214);                       // 02E860A0 lwz r12,0x214(r12)
    mtctr(ctx, 12);                                      // 02E860A4 mtctr r12
    bctrl(ctx, mem, 0x02E860AC);                         // 02E860A8 bctrl
    mr(ctx, 5, 3);                                       // 02E860AC mr r5,r3
    lis(ctx, 4, 0x1008);                                 // 02E860B0 lis r4,0x1008
    lwz(ctx, mem, 4, 4, 0x0210);                         // 02E860B4 lwz r4,0x210(r4)
    lis(ctx, 3, 0x1000);                                 // 02E860B8 lis r3,0x1000
    addi(ctx, 3, 3, 0x5080);                             // 02E860BC addi r3,r3,0x5080
    crclr(ctx, 6);                                       // 02E860C0 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E860C8);  // 02E860C4 bl coreinit.OSReport
    addi(ctx, 1, 1, 16);                                 // 02E860C8 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                              // 02E860CC lwz r0,4(r1)
    mtlr(ctx, 0);                                        // 02E860D0 mtlr r0
    return;                                              // 02E860D4 blr
}

// alarm handler (r3 = the alarm, on the alarm thread): reports the firing and the alarm's
// user data, re-arms the alarm after the first firing and signals the event after the second.
void guest_02e86200(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                                  // 02E86200 mflr r0
    stw(ctx, mem, 0, 1, 4);                                        // 02E86204 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);                                     // 02E86208 stwu r1,-16(r1)
    stw(ctx, mem, 31, 1, 12);                                      // 02E8620C stw r31,12(r1)
    mr(ctx, 31, 3);                                                // 02E86210 mr r31,r3
    bl(ctx, mem, import_coreinit_OSGetAlarmUserData, 0x02E86218);  // 02E86214 bl coreinit.OSGetAlarmUserData
    mr(ctx, 5, 3);                                                 // 02E86218 mr r5,r3
    lis(ctx, 9, 0x1008);                                           // 02E8621C lis r9,0x1008
    addi(ctx, 9, 9, 0x0200);                                       // 02E86220 addi r9,r9,0x200
    lwz(ctx, mem, 4, 9, 0);                                        // 02E86224 lwz r4,0(r9)
    addi(ctx, 4, 4, 1);                                            // 02E86228 addi r4,r4,1
    stw(ctx, mem, 4, 9, 0);                                        // 02E8622C stw r4,0(r9)
    lis(ctx, 3, 0x1000);                                           // 02E86230 lis r3,0x1000
    addi(ctx, 3, 3, 0x5000);                                       // 02E86234 addi r3,r3,0x5000
    crclr(ctx, 6);                                                 // 02E86238 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E86240);            // 02E8623C bl coreinit.OSReport
    lis(ctx, 4, 0x1008);                                           // 02E86240 lis r4,0x1008
    lwz(ctx, mem, 4, 4, 0x0200);                                   // 02E86244 lwz r4,0x200(r4)
    cmpwi(ctx, 0, 4, 2);                                           // 02E86248 cmpwi cr0,r4,2
    if (bc_true(ctx, 2)) goto L_02E86270;                          // 02E8624C beq cr0,0x02E86270
    mr(ctx, 3, 31);                                                // 02E86250 mr r3,r31
    li(ctx, 5, 0);                                                 // 02E86254 li r5,0
    lis(ctx, 6, 0x0009);                                           // 02E86258 lis r6,0x9
    ori(ctx, 6, 6, 0x7BFA);                                        // 02E8625C ori r6,r6,0x7BFA
    lis(ctx, 7, 0x02E8);                                           // 02E86260 lis r7,0x2E8
    addi(ctx, 7, 7, 0x6200);                                       // 02E86264 addi r7,r7,0x6200
    bl(ctx, mem, import_coreinit_OSSetAlarm, 0x02E8626C);          // 02E86268 bl coreinit.OSSetAlarm
    goto L_02E8627C;                                               // 02E8626C b 0x02E8627C
L_02E86270:
    lis(ctx, 3, 0x1008);                                      // 02E86270 lis r3,0x1008
    addi(ctx, 3, 3, 0x0100);                                  // 02E86274 addi r3,r3,0x100
    bl(ctx, mem, import_coreinit_OSSignalEvent, 0x02E8627C);  // 02E86278 bl coreinit.OSSignalEvent
L_02E8627C:
    lwz(ctx, mem, 31, 1, 12);  // 02E8627C lwz r31,12(r1)
    addi(ctx, 1, 1, 16);       // 02E86280 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);    // 02E86284 lwz r0,4(r1)
    mtlr(ctx, 0);              // 02E86288 mtlr r0
    return;                    // 02E8628C blr
}

namespace {
using namespace tnrx::sample::system_feature;
constexpr uint32_t ha(uint32_t a) { return (a + 0x8000) >> 16; }
static_assert(kEntry == 0x02E86000 && kAlarmHandler == 0x02E86200, "the functions of the layout");
static_assert(ha(kEvent) == 0x1008 && (kEvent & 0xFFFF) == 0x0100 && (kAlarm & 0xFFFF) == 0 &&
                  (kFiredCount & 0xFFFF) == 0x0200 && (kModuleHandle & 0xFFFF) == 0x0210 &&
                  (kExportAddress & 0xFFFF) == 0x0214,
              "the bss words the code names");
static_assert(ha(kAlarmFormat) == 0x1000 && (kAlarmFormat & 0xFFFF) == 0x5000 &&
                  (kModuleName & 0xFFFF) == 0x5040 && (kExportName & 0xFFFF) == 0x5060 &&
                  (kExportFormat & 0xFFFF) == 0x5080,
              "the strings the code names");
static_assert(ha(kAlarmHandler) == 0x02E8 && (kAlarmHandler & 0xFFFF) == 0x6200 &&
                  kDelayTicks == 0x00097BFA && kUserData == 0x5A17 && kFirings == 2,
              "the handler, delay and user data the code names");
}  // namespace
