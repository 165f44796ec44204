// A one-function translation for the heap tests: a game-side allocator function that
// records the context it was called with and answers a fixed block.
#include "runtime/guest_abi.h"
#include "runtime/guest_tables.h"

#include "tests/os/memory/heap_translation.h"

GuestContext heap_test_seen_context{};
int heap_test_calls = 0;

void guest_02000000(GuestContext* ctx, uint8_t*) {
    heap_test_seen_context = *ctx;
    ++heap_test_calls;
    ctx->r[3] = kHeapTestGameBlock;
}

const GuestFunctionRecord guest_function_table[] = {{kHeapTestGameAlloc, guest_02000000}};
const uint64_t guest_function_table_count = 1;
const GuestImportRecord guest_import_table[] = {{0xC0006000, guest_02000000}};
const uint64_t guest_import_table_count = 0;
const char translation_executable_sha1[] = "0000000000000000000000000000000000000000";
