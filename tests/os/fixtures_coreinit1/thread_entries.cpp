// Hand-written guest functions in the translated form.
#include "tests/os/fixtures_coreinit1/thread_entries.h"

#include "runtime/guest_abi.h"

using namespace tnrx::ops;

// Small guest routines for the coreinit thread tests, working on the context's registers and guest
// memory. The last argument of bl is the guest return address, four past the call itself.
void guest_02000000(GuestContext* ctx, uint8_t*) { li(ctx, 3, 5); }

// The store of 99 at 0x10000F00 is reached only if OSExitThread returns, so that word shows
// whether the thread really ended at the call.
void guest_02000010(GuestContext* ctx, uint8_t* mem) {
    li(ctx, 3, 7);
    bl(ctx, mem, import_coreinit_OSExitThread, 0x02000018);
    li(ctx, 3, 99);
    lis(ctx, 4, 0x1000);
    stw(ctx, mem, 3, 4, 0x0F00);
}

void guest_02000030(GuestContext* ctx, uint8_t* mem) {
    li(ctx, 3, 3);
    bl(ctx, mem, import_coreinit_exit, 0x02000038);
    lis(ctx, 4, 0x1000);
    stw(ctx, mem, 3, 4, 0x0F00);
}

void guest_02000040(GuestContext* ctx, uint8_t*) { mr(ctx, 3, 1); }

void guest_02000050(GuestContext* ctx, uint8_t*) { mr(ctx, 3, 4); }

void guest_02000060(GuestContext* ctx, uint8_t* mem) {
    bl(ctx, mem, import_coreinit_OSGetCurrentThread, 0x02000064);
}

void guest_02000070(GuestContext* ctx, uint8_t* mem) {
    li(ctx, 4, 0);
    bl(ctx, mem, import_coreinit_OSJoinThread, 0x02000078);
}

// Reads the word at 0x10000F04 afresh on each pass and yields while it is 0, so another thread can
// open the gate.
void guest_02000080(GuestContext* ctx, uint8_t* mem) {
loop:
    lis(ctx, 5, 0x1000);
    lwz(ctx, mem, 5, 5, 0x0F04);
    cmpwi(ctx, 0, 5, 0);
    if (bc_false(ctx, 2)) goto done;
    bl(ctx, mem, import_coreinit_OSYieldThread, 0x02000098);
    goto loop;
done:
    li(ctx, 3, 5);
}

void guest_020000a0(GuestContext* ctx, uint8_t* mem) {
    // r4 must be copied to r5 before 42 overwrites it.
    mr(ctx, 5, 4);
    li(ctx, 4, 42);
    bl(ctx, mem, import_coreinit_OSPanic, 0x020000AC);
}
