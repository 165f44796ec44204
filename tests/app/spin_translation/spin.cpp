// A translation for end-to-end tests of the exit limits: the same executable digest as
// the sample title, so that the sample's dump validates, but an entry that keeps running
// (it sleeps 10 ms per pass and never returns).
#include "runtime/guest_abi.h"
#include "tests/fixtures/fixture_tables.h"

using namespace tnrx::ops;

TNRX_DECLARE_GUEST_FUNCTION(02e84370);

void guest_02e84370(GuestContext* ctx, uint8_t* mem) {
L_02E84370:
    li(ctx, 3, 0);                                           // 02E84370 li r3,0
    lis(ctx, 4, 0x0009);                                     // 02E84374 lis r4,0x9
    ori(ctx, 4, 4, 0x7BFA);                                  // 02E84378 ori r4,r4,0x7BFA
    bl(ctx, mem, import_coreinit_OSSleepTicks, 0x02E84380);  // 02E8437C bl coreinit.OSSleepTicks
    goto L_02E84370;                                         // 02E84380 b 0x02E84370
}

TNRX_FIXTURE_FUNCTION_TABLE({0x02E84370, guest_02e84370});
TNRX_FIXTURE_IMPORT_TABLE();
