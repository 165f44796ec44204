// The sound feature's guest functions in the translated form (the executable's .text
// holds the same instructions, from code.cpp).
#include "sample/translation/sample_functions.h"

using namespace tnrx::ops;

// entry: plays the PCM16 tone on the left channel, waits for the frame callback's first
// signal, runs the loop phase, reports both voices' playing words, stops and frees them
// and stops the engine.
void guest_02e88000(GuestContext* ctx, uint8_t* mem) {
    // save the return address and open a frame
    mflr(ctx, 0);               // 02E88000 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E88004 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);  // 02E88008 stwu r1,-16(r1)
    // start the engine and the event that the frame callback signals
    bl(ctx, mem, import_snd_core_AXInit, 0x02E88010);       // 02E8800C bl snd_core.AXInit
    lis(ctx, 3, 0x100A);                                    // 02E88010 lis r3,0x100A
    addi(ctx, 3, 3, 0x0000);                                // 02E88014 addi r3,r3,0x0000
    li(ctx, 4, 0);                                          // 02E88018 li r4,0
    li(ctx, 5, 1);                                          // 02E8801C li r5,1
    bl(ctx, mem, import_coreinit_OSInitEvent, 0x02E88024);  // 02E88020 bl coreinit.OSInitEvent
    // the tone: a PCM16 voice on the left channel, played once
    li(ctx, 3, 0);                                                // 02E88024 li r3,0
    li(ctx, 4, 0);                                                // 02E88028 li r4,0
    li(ctx, 5, 0);                                                // 02E8802C li r5,0
    bl(ctx, mem, import_snd_core_AXAcquireVoice, 0x02E88034);     // 02E88030 bl snd_core.AXAcquireVoice
    lis(ctx, 9, 0x100A);                                          // 02E88034 lis r9,0x100A
    addi(ctx, 9, 9, 0x0104);                                      // 02E88038 addi r9,r9,0x0104
    stw(ctx, mem, 3, 9, 0);                                       // 02E8803C stw r3,0(r9)
    lis(ctx, 4, 0x1004);                                          // 02E88040 lis r4,0x1004
    addi(ctx, 4, 4, 0x0400);                                      // 02E88044 addi r4,r4,0x0400
    bl(ctx, mem, import_snd_core_AXSetVoiceOffsets, 0x02E8804C);  // 02E88048 bl snd_core.AXSetVoiceOffsets
    lis(ctx, 3, 0x100A);                                          // 02E8804C lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0104);                                  // 02E88050 lwz r3,0x0104(r3)
    li(ctx, 4, 0);                                                // 02E88054 li r4,0
    li(ctx, 5, 0);                                                // 02E88058 li r5,0
    lis(ctx, 6, 0x1001);                                          // 02E8805C lis r6,0x1001
    addi(ctx, 6, 6, -0x2F00);                                     // 02E88060 addi r6,r6,-0x2F00
    bl(ctx, mem, import_snd_core_AXSetVoiceDeviceMix,
       0x02E88068);                                             // 02E88064 bl snd_core.AXSetVoiceDeviceMix
    lis(ctx, 3, 0x100A);                                        // 02E88068 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0104);                                // 02E8806C lwz r3,0x0104(r3)
    li(ctx, 4, 1);                                              // 02E88070 li r4,1
    bl(ctx, mem, import_snd_core_AXSetVoiceState, 0x02E88078);  // 02E88074 bl snd_core.AXSetVoiceState
    // count frames from here on; wait for the first signal (the tone has ended by then)
    lis(ctx, 3, 0x02E9);       // 02E88078 lis r3,0x2E9
    addi(ctx, 3, 3, -0x7C00);  // 02E8807C addi r3,r3,-0x7C00
    bl(ctx, mem, import_snd_core_AXRegisterFrameCallback,
       0x02E88084);                                         // 02E88080 bl snd_core.AXRegisterFrameCallback
    lis(ctx, 3, 0x100A);                                    // 02E88084 lis r3,0x100A
    addi(ctx, 3, 3, 0x0000);                                // 02E88088 addi r3,r3,0x0000
    bl(ctx, mem, import_coreinit_OSWaitEvent, 0x02E88090);  // 02E8808C bl coreinit.OSWaitEvent
    // the looping voice, until the second signal
    bl(ctx, mem, guest_02e88200, 0x02E88094);  // 02E88090 bl 0x02E88200
    // report the playing words of both guest voice records
    lis(ctx, 9, 0x100A);                                 // 02E88094 lis r9,0x100A
    lwz(ctx, mem, 9, 9, 0x0104);                         // 02E88098 lwz r9,0x0104(r9)
    lwz(ctx, mem, 4, 9, 4);                              // 02E8809C lwz r4,4(r9)
    lis(ctx, 9, 0x100A);                                 // 02E880A0 lis r9,0x100A
    lwz(ctx, mem, 9, 9, 0x0108);                         // 02E880A4 lwz r9,0x0108(r9)
    lwz(ctx, mem, 5, 9, 4);                              // 02E880A8 lwz r5,4(r9)
    lis(ctx, 3, 0x1001);                                 // 02E880AC lis r3,0x1001
    addi(ctx, 3, 3, -0x3000);                            // 02E880B0 addi r3,r3,-0x3000
    crclr(ctx, 6);                                       // 02E880B4 crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E880BC);  // 02E880B8 bl coreinit.OSReport
    // stop both voices, drop the callback, stop the engine
    lis(ctx, 3, 0x100A);                                        // 02E880BC lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0104);                                // 02E880C0 lwz r3,0x0104(r3)
    li(ctx, 4, 0);                                              // 02E880C4 li r4,0
    bl(ctx, mem, import_snd_core_AXSetVoiceState, 0x02E880CC);  // 02E880C8 bl snd_core.AXSetVoiceState
    lis(ctx, 3, 0x100A);                                        // 02E880CC lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                                // 02E880D0 lwz r3,0x0108(r3)
    li(ctx, 4, 0);                                              // 02E880D4 li r4,0
    bl(ctx, mem, import_snd_core_AXSetVoiceState, 0x02E880DC);  // 02E880D8 bl snd_core.AXSetVoiceState
    li(ctx, 3, 0);                                              // 02E880DC li r3,0
    bl(ctx, mem, import_snd_core_AXRegisterFrameCallback,
       0x02E880E4);                                         // 02E880E0 bl snd_core.AXRegisterFrameCallback
    bl(ctx, mem, import_snd_core_AXQuit, 0x02E880E8);       // 02E880E4 bl snd_core.AXQuit
    lis(ctx, 9, 0x100A);                                    // 02E880E8 lis r9,0x100A
    lwz(ctx, mem, 9, 9, 0x0108);                            // 02E880EC lwz r9,0x0108(r9)
    lwz(ctx, mem, 4, 9, 4);                                 // 02E880F0 lwz r4,4(r9)
    lis(ctx, 3, 0x1001);                                    // 02E880F4 lis r3,0x1001
    addi(ctx, 3, 3, -0x2FC0);                               // 02E880F8 addi r3,r3,-0x2FC0
    crclr(ctx, 6);                                          // 02E880FC crclr 6
    bl(ctx, mem, import_coreinit_OSReport, 0x02E88104);     // 02E88100 bl coreinit.OSReport
    lis(ctx, 3, 0x100A);                                    // 02E88104 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0104);                            // 02E88108 lwz r3,0x0104(r3)
    bl(ctx, mem, import_snd_core_AXFreeVoice, 0x02E88110);  // 02E8810C bl snd_core.AXFreeVoice
    lis(ctx, 3, 0x100A);                                    // 02E88110 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                            // 02E88114 lwz r3,0x0108(r3)
    bl(ctx, mem, import_snd_core_AXFreeVoice, 0x02E8811C);  // 02E88118 bl snd_core.AXFreeVoice
    addi(ctx, 1, 1, 16);                                    // 02E8811C addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                                 // 02E88120 lwz r0,4(r1)
    mtlr(ctx, 0);                                           // 02E88124 mtlr r0
    return;                                                 // 02E88128 blr
}

// loop phase: starts the looping DSP-ADPCM voice on the right channel and waits for the
// frame callback's second signal.
void guest_02e88200(GuestContext* ctx, uint8_t* mem) {
    // save the return address and open a frame
    mflr(ctx, 0);               // 02E88200 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E88204 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);  // 02E88208 stwu r1,-16(r1)
    // the looping DSP-ADPCM voice on the right channel
    li(ctx, 3, 0);                                              // 02E8820C li r3,0
    li(ctx, 4, 0);                                              // 02E88210 li r4,0
    li(ctx, 5, 0);                                              // 02E88214 li r5,0
    bl(ctx, mem, import_snd_core_AXAcquireVoice, 0x02E8821C);   // 02E88218 bl snd_core.AXAcquireVoice
    lis(ctx, 9, 0x100A);                                        // 02E8821C lis r9,0x100A
    addi(ctx, 9, 9, 0x0108);                                    // 02E88220 addi r9,r9,0x0108
    stw(ctx, mem, 3, 9, 0);                                     // 02E88224 stw r3,0(r9)
    lis(ctx, 4, 0x1001);                                        // 02E88228 lis r4,0x1001
    addi(ctx, 4, 4, -0x2F80);                                   // 02E8822C addi r4,r4,-0x2F80
    bl(ctx, mem, import_snd_core_AXSetVoiceAdpcm, 0x02E88234);  // 02E88230 bl snd_core.AXSetVoiceAdpcm
    lis(ctx, 3, 0x100A);                                        // 02E88234 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                                // 02E88238 lwz r3,0x0108(r3)
    lis(ctx, 4, 0x1001);                                        // 02E8823C lis r4,0x1001
    addi(ctx, 4, 4, -0x2F40);                                   // 02E88240 addi r4,r4,-0x2F40
    bl(ctx, mem, import_snd_core_AXSetVoiceAdpcmLoop,
       0x02E88248);                                               // 02E88244 bl snd_core.AXSetVoiceAdpcmLoop
    lis(ctx, 3, 0x100A);                                          // 02E88248 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                                  // 02E8824C lwz r3,0x0108(r3)
    lis(ctx, 4, 0x1004);                                          // 02E88250 lis r4,0x1004
    addi(ctx, 4, 4, 0x0420);                                      // 02E88254 addi r4,r4,0x0420
    bl(ctx, mem, import_snd_core_AXSetVoiceOffsets, 0x02E8825C);  // 02E88258 bl snd_core.AXSetVoiceOffsets
    lis(ctx, 3, 0x100A);                                          // 02E8825C lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                                  // 02E88260 lwz r3,0x0108(r3)
    li(ctx, 4, 0);                                                // 02E88264 li r4,0
    li(ctx, 5, 0);                                                // 02E88268 li r5,0
    lis(ctx, 6, 0x1001);                                          // 02E8826C lis r6,0x1001
    addi(ctx, 6, 6, -0x2E80);                                     // 02E88270 addi r6,r6,-0x2E80
    bl(ctx, mem, import_snd_core_AXSetVoiceDeviceMix,
       0x02E88278);                                             // 02E88274 bl snd_core.AXSetVoiceDeviceMix
    lis(ctx, 3, 0x100A);                                        // 02E88278 lis r3,0x100A
    lwz(ctx, mem, 3, 3, 0x0108);                                // 02E8827C lwz r3,0x0108(r3)
    li(ctx, 4, 1);                                              // 02E88280 li r4,1
    bl(ctx, mem, import_snd_core_AXSetVoiceState, 0x02E88288);  // 02E88284 bl snd_core.AXSetVoiceState
    lis(ctx, 3, 0x100A);                                        // 02E88288 lis r3,0x100A
    addi(ctx, 3, 3, 0x0000);                                    // 02E8828C addi r3,r3,0x0000
    bl(ctx, mem, import_coreinit_OSWaitEvent, 0x02E88294);      // 02E88290 bl coreinit.OSWaitEvent
    addi(ctx, 1, 1, 16);                                        // 02E88294 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);                                     // 02E88298 lwz r0,4(r1)
    mtlr(ctx, 0);                                               // 02E8829C mtlr r0
    return;                                                     // 02E882A0 blr
}

// frame callback (on the audio thread, no arguments): counts the frame and signals the
// entry's event after frame 40 and after frame 140.
void guest_02e88400(GuestContext* ctx, uint8_t* mem) {
    // count the frame
    mflr(ctx, 0);               // 02E88400 mflr r0
    stw(ctx, mem, 0, 1, 4);     // 02E88404 stw r0,4(r1)
    stwu(ctx, mem, 1, 1, -16);  // 02E88408 stwu r1,-16(r1)
    lis(ctx, 9, 0x100A);        // 02E8840C lis r9,0x100A
    addi(ctx, 9, 9, 0x0100);    // 02E88410 addi r9,r9,0x0100
    lwz(ctx, mem, 4, 9, 0);     // 02E88414 lwz r4,0(r9)
    addi(ctx, 4, 4, 1);         // 02E88418 addi r4,r4,1
    stw(ctx, mem, 4, 9, 0);     // 02E8841C stw r4,0(r9)
    // signal the entry after the tone's frames and again after the loop's
    cmpwi(ctx, 0, 4, 40);                  // 02E88420 cmpwi cr0,r4,40
    if (bc_true(ctx, 2)) goto L_02E88434;  // 02E88424 beq cr0,0x02E88434
    cmpwi(ctx, 0, 4, 140);                 // 02E88428 cmpwi cr0,r4,140
    if (bc_true(ctx, 2)) goto L_02E88434;  // 02E8842C beq cr0,0x02E88434
    goto L_02E88440;                       // 02E88430 b 0x02E88440
L_02E88434:
    lis(ctx, 3, 0x100A);                                      // 02E88434 lis r3,0x100A
    addi(ctx, 3, 3, 0x0000);                                  // 02E88438 addi r3,r3,0x0000
    bl(ctx, mem, import_coreinit_OSSignalEvent, 0x02E88440);  // 02E8843C bl coreinit.OSSignalEvent
L_02E88440:
    addi(ctx, 1, 1, 16);     // 02E88440 addi r1,r1,16
    lwz(ctx, mem, 0, 1, 4);  // 02E88444 lwz r0,4(r1)
    mtlr(ctx, 0);            // 02E88448 mtlr r0
    return;                  // 02E8844C blr
}

namespace {
using namespace tnrx::sample::sound_feature;
constexpr uint32_t ha(uint32_t a) { return (a + 0x8000) >> 16; }
static_assert(kEntry == 0x02E88000 && kLoopPhase == 0x02E88200 && kCallback == 0x02E88400,
              "the functions of the layout");
static_assert(ha(kEvent) == 0x100A && (kEvent & 0xFFFF) == 0 && (kFrameCount & 0xFFFF) == 0x0100 &&
                  (kToneVoice & 0xFFFF) == 0x0104 && (kAdpcmVoice & 0xFFFF) == 0x0108,
              "the bss words the code names");
static_assert(ha(kReportFormat) == 0x1001 && (kReportFormat & 0xFFFF) == 0xD000 &&
                  (kStoppedFormat & 0xFFFF) == 0xD040 && (kAdpcmRecord & 0xFFFF) == 0xD080 &&
                  (kAdpcmLoopRecord & 0xFFFF) == 0xD0C0 && (kMixLeft & 0xFFFF) == 0xD100 &&
                  (kMixRight & 0xFFFF) == 0xD180,
              "the strings and records the code names");
static_assert(ha(kToneOffsets) == 0x1004 && (kToneOffsets & 0xFFFF) == 0x0400 &&
                  (kAdpcmOffsets & 0xFFFF) == 0x0420,
              "the offsets records the code names");
static_assert(kToneFrames == 40 && kEndFrames == 140, "the frame counts the callback compares");
}  // namespace
