// The files feature in the translated form (its executable holds the same code).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// files_main: reads /vol/content/files.txt and reports it; then reads files.sav of save
// slot 1 back and reports its bytes, or, when there is none yet, writes the content's
// bytes to it.
void guest_02e85000(GuestContext* ctx, uint8_t* mem) {
    mflr(ctx, 0);                                              // 02E85000 mflr r0
    stw(ctx, mem, 0, 1, 4);                                    // 02E85004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -32);                                 // 02E85008 stwu r1,-32(r1)
    stw(ctx, mem, 31, 1, 28);                                  // 02E8500C stw r31,28(r1)
    stw(ctx, mem, 30, 1, 24);                                  // 02E85010 stw r30,24(r1)
    lis(ctx, 3, 0x1007);                                       // 02E85014 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E85018 addi r3,r3,0x0
    li(ctx, 4, -1);                                            // 02E8501C li r4,-1
    bl(ctx, mem, import_coreinit_FSAddClient, 0x02E85024);     // 02E85020 bl coreinit.FSAddClient
    lis(ctx, 3, 0x1007);                                       // 02E85024 lis r3,0x1007
    addi(ctx, 3, 3, 0x2000);                                   // 02E85028 addi r3,r3,0x2000
    bl(ctx, mem, import_coreinit_FSInitCmdBlock, 0x02E85030);  // 02E8502C bl coreinit.FSInitCmdBlock
    lis(ctx, 3, 0x1007);                                       // 02E85030 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E85034 addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E85038 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E8503C addi r4,r4,0x2000
    lis(ctx, 5, 0x1000);                                       // 02E85040 lis r5,0x1000
    addi(ctx, 5, 5, 0x1000);                                   // 02E85044 addi r5,r5,0x1000
    lis(ctx, 6, 0x1000);                                       // 02E85048 lis r6,0x1000
    addi(ctx, 6, 6, 0x1040);                                   // 02E8504C addi r6,r6,0x1040
    lis(ctx, 7, 0x1007);                                       // 02E85050 lis r7,0x1007
    addi(ctx, 7, 7, 0x3000);                                   // 02E85054 addi r7,r7,0x3000
    li(ctx, 8, -1);                                            // 02E85058 li r8,-1
    bl(ctx, mem, import_coreinit_FSOpenFile, 0x02E85060);      // 02E8505C bl coreinit.FSOpenFile
    cmpwi(ctx, 0, 3, 0);                                       // 02E85060 cmpwi cr0,r3,0
    if (bc_false(ctx, 2)) goto L_02E85254;                     // 02E85064 bne cr0,0x02E85254
    lis(ctx, 3, 0x1007);                                       // 02E85068 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E8506C addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E85070 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E85074 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                       // 02E85078 lis r5,0x1007
    addi(ctx, 5, 5, 0x3100);                                   // 02E8507C addi r5,r5,0x3100
    li(ctx, 6, 1);                                             // 02E85080 li r6,1
    li(ctx, 7, 255);                                           // 02E85084 li r7,255
    lis(ctx, 8, 0x1007);                                       // 02E85088 lis r8,0x1007
    lwz(ctx, mem, 8, 8, 0x3000);                               // 02E8508C lwz r8,0x3000(r8)
    li(ctx, 9, -1);                                            // 02E85090 li r9,-1
    bl(ctx, mem, import_coreinit_FSReadFile, 0x02E85098);      // 02E85094 bl coreinit.FSReadFile
    mr(ctx, 31, 3);                                            // 02E85098 mr r31,r3
    lis(ctx, 3, 0x1007);                                       // 02E8509C lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E850A0 addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E850A4 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E850A8 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                       // 02E850AC lis r5,0x1007
    lwz(ctx, mem, 5, 5, 0x3000);                               // 02E850B0 lwz r5,0x3000(r5)
    li(ctx, 6, -1);                                            // 02E850B4 li r6,-1
    bl(ctx, mem, import_coreinit_FSCloseFile, 0x02E850BC);     // 02E850B8 bl coreinit.FSCloseFile
    lis(ctx, 3, 0x1000);                                       // 02E850BC lis r3,0x1000
    addi(ctx, 3, 3, 0x1080);                                   // 02E850C0 addi r3,r3,0x1080
    lis(ctx, 4, 0x1000);                                       // 02E850C4 lis r4,0x1000
    addi(ctx, 4, 4, 0x1000);                                   // 02E850C8 addi r4,r4,0x1000
    mr(ctx, 5, 31);                                            // 02E850CC mr r5,r31
    lis(ctx, 6, 0x1007);                                       // 02E850D0 lis r6,0x1007
    addi(ctx, 6, 6, 0x3100);                                   // 02E850D4 addi r6,r6,0x3100
    crclr(ctx, 6);                                             // 02E850D8 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E850E0);        // 02E850DC bl coreinit.OSReport
    bl(ctx, mem, import_nn_save_SAVEInit, 0x02E850E4);         // 02E850E0 bl nn_save.SAVEInit
    li(ctx, 3, 1);                                             // 02E850E4 li r3,1
    bl(ctx, mem, import_nn_save_SAVEInitSaveDir, 0x02E850EC);  // 02E850E8 bl nn_save.SAVEInitSaveDir
    lis(ctx, 3, 0x1007);                                       // 02E850EC lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E850F0 addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E850F4 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E850F8 addi r4,r4,0x2000
    li(ctx, 5, 1);                                             // 02E850FC li r5,1
    lis(ctx, 6, 0x1000);                                       // 02E85100 lis r6,0x1000
    addi(ctx, 6, 6, 0x1048);                                   // 02E85104 addi r6,r6,0x1048
    lis(ctx, 7, 0x1000);                                       // 02E85108 lis r7,0x1000
    addi(ctx, 7, 7, 0x1040);                                   // 02E8510C addi r7,r7,0x1040
    lis(ctx, 8, 0x1007);                                       // 02E85110 lis r8,0x1007
    addi(ctx, 8, 8, 0x3000);                                   // 02E85114 addi r8,r8,0x3000
    li(ctx, 9, -1);                                            // 02E85118 li r9,-1
    bl(ctx, mem, import_nn_save_SAVEOpenFile, 0x02E85120);     // 02E8511C bl nn_save.SAVEOpenFile
    cmpwi(ctx, 0, 3, 0);                                       // 02E85120 cmpwi cr0,r3,0
    if (bc_true(ctx, 2)) goto L_02E851D8;                      // 02E85124 beq cr0,0x02E851D8
    lis(ctx, 3, 0x1007);                                       // 02E85128 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E8512C addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E85130 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E85134 addi r4,r4,0x2000
    li(ctx, 5, 1);                                             // 02E85138 li r5,1
    lis(ctx, 6, 0x1000);                                       // 02E8513C lis r6,0x1000
    addi(ctx, 6, 6, 0x1048);                                   // 02E85140 addi r6,r6,0x1048
    lis(ctx, 7, 0x1000);                                       // 02E85144 lis r7,0x1000
    addi(ctx, 7, 7, 0x1044);                                   // 02E85148 addi r7,r7,0x1044
    lis(ctx, 8, 0x1007);                                       // 02E8514C lis r8,0x1007
    addi(ctx, 8, 8, 0x3000);                                   // 02E85150 addi r8,r8,0x3000
    li(ctx, 9, -1);                                            // 02E85154 li r9,-1
    bl(ctx, mem, import_nn_save_SAVEOpenFile, 0x02E8515C);     // 02E85158 bl nn_save.SAVEOpenFile
    cmpwi(ctx, 0, 3, 0);                                       // 02E8515C cmpwi cr0,r3,0
    if (bc_false(ctx, 2)) goto L_02E85254;                     // 02E85160 bne cr0,0x02E85254
    lis(ctx, 3, 0x1007);                                       // 02E85164 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E85168 addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E8516C lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E85170 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                       // 02E85174 lis r5,0x1007
    addi(ctx, 5, 5, 0x3100);                                   // 02E85178 addi r5,r5,0x3100
    li(ctx, 6, 1);                                             // 02E8517C li r6,1
    mr(ctx, 7, 31);                                            // 02E85180 mr r7,r31
    lis(ctx, 8, 0x1007);                                       // 02E85184 lis r8,0x1007
    lwz(ctx, mem, 8, 8, 0x3000);                               // 02E85188 lwz r8,0x3000(r8)
    li(ctx, 9, -1);                                            // 02E8518C li r9,-1
    bl(ctx, mem, import_coreinit_FSWriteFile, 0x02E85194);     // 02E85190 bl coreinit.FSWriteFile
    mr(ctx, 30, 3);                                            // 02E85194 mr r30,r3
    lis(ctx, 3, 0x1007);                                       // 02E85198 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                   // 02E8519C addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                       // 02E851A0 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                   // 02E851A4 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                       // 02E851A8 lis r5,0x1007
    lwz(ctx, mem, 5, 5, 0x3000);                               // 02E851AC lwz r5,0x3000(r5)
    li(ctx, 6, -1);                                            // 02E851B0 li r6,-1
    bl(ctx, mem, import_coreinit_FSCloseFile, 0x02E851B8);     // 02E851B4 bl coreinit.FSCloseFile
    lis(ctx, 3, 0x1000);                                       // 02E851B8 lis r3,0x1000
    addi(ctx, 3, 3, 0x1100);                                   // 02E851BC addi r3,r3,0x1100
    mr(ctx, 4, 30);                                            // 02E851C0 mr r4,r30
    lis(ctx, 5, 0x1000);                                       // 02E851C4 lis r5,0x1000
    addi(ctx, 5, 5, 0x1048);                                   // 02E851C8 addi r5,r5,0x1048
    crclr(ctx, 6);                                             // 02E851CC crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E851D4);        // 02E851D0 bl coreinit.OSReport
    goto L_02E85268;                                           // 02E851D4 b 0x02E85268
L_02E851D8:
    lis(ctx, 3, 0x1007);                                    // 02E851D8 lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                // 02E851DC addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                    // 02E851E0 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                // 02E851E4 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                    // 02E851E8 lis r5,0x1007
    addi(ctx, 5, 5, 0x3200);                                // 02E851EC addi r5,r5,0x3200
    li(ctx, 6, 1);                                          // 02E851F0 li r6,1
    li(ctx, 7, 255);                                        // 02E851F4 li r7,255
    lis(ctx, 8, 0x1007);                                    // 02E851F8 lis r8,0x1007
    lwz(ctx, mem, 8, 8, 0x3000);                            // 02E851FC lwz r8,0x3000(r8)
    li(ctx, 9, -1);                                         // 02E85200 li r9,-1
    bl(ctx, mem, import_coreinit_FSReadFile, 0x02E85208);   // 02E85204 bl coreinit.FSReadFile
    mr(ctx, 30, 3);                                         // 02E85208 mr r30,r3
    lis(ctx, 3, 0x1007);                                    // 02E8520C lis r3,0x1007
    addi(ctx, 3, 3, 0x0000);                                // 02E85210 addi r3,r3,0x0
    lis(ctx, 4, 0x1007);                                    // 02E85214 lis r4,0x1007
    addi(ctx, 4, 4, 0x2000);                                // 02E85218 addi r4,r4,0x2000
    lis(ctx, 5, 0x1007);                                    // 02E8521C lis r5,0x1007
    lwz(ctx, mem, 5, 5, 0x3000);                            // 02E85220 lwz r5,0x3000(r5)
    li(ctx, 6, -1);                                         // 02E85224 li r6,-1
    bl(ctx, mem, import_coreinit_FSCloseFile, 0x02E8522C);  // 02E85228 bl coreinit.FSCloseFile
    lis(ctx, 3, 0x1000);                                    // 02E8522C lis r3,0x1000
    addi(ctx, 3, 3, 0x1140);                                // 02E85230 addi r3,r3,0x1140
    lis(ctx, 4, 0x1000);                                    // 02E85234 lis r4,0x1000
    addi(ctx, 4, 4, 0x1048);                                // 02E85238 addi r4,r4,0x1048
    mr(ctx, 5, 30);                                         // 02E8523C mr r5,r30
    lis(ctx, 6, 0x1007);                                    // 02E85240 lis r6,0x1007
    addi(ctx, 6, 6, 0x3200);                                // 02E85244 addi r6,r6,0x3200
    crclr(ctx, 6);                                          // 02E85248 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E85250);     // 02E8524C bl coreinit.OSReport
    goto L_02E85268;                                        // 02E85250 b 0x02E85268
L_02E85254:
    mr(ctx, 4, 3);                                       // 02E85254 mr r4,r3
    lis(ctx, 3, 0x1000);                                 // 02E85258 lis r3,0x1000
    addi(ctx, 3, 3, 0x1180);                             // 02E8525C addi r3,r3,0x1180
    crclr(ctx, 6);                                       // 02E85260 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E85268);  // 02E85264 bl coreinit.OSReport
L_02E85268:
    lwz(ctx, mem, 30, 1, 24);  // 02E85268 lwz r30,24(r1)
    lwz(ctx, mem, 31, 1, 28);  // 02E8526C lwz r31,28(r1)
    addi(ctx, 1, 1, 32);       // 02E85270 addi r1,r1,32
    lwz(ctx, mem, 0, 1, 4);    // 02E85274 lwz r0,4(r1)
    mtlr(ctx, 0);              // 02E85278 mtlr r0
    return;                    // 02E8527C blr
}
