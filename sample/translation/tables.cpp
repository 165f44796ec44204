// The sample translation's tables: the game patches' absent functions (all below the
// sample's text), its functions and those of its features (in address order: features are
// listed in slot order), and one import row per import of the game at
// the address the sample's executable gives it.
#include "sample/sample_layout.h"
#include "sample/translation/sample_functions.h"

const GuestFunctionRecord guest_function_table[] = {
    TNRX_FOR_EACH_GAME_FUNCTION(TNRX_GAME_FUNCTION_ROW, TNRX_GAME_FUNCTION_ROW){0x02E84370, guest_02e84370},
    {0x02E84500, guest_02e84500},
    {0x02E84600, guest_02e84600},
#define TNRX_SAMPLE_FUNCTION_ROW(hex) {0x##hex, guest_##hex},
#define TNRX_SAMPLE_FEATURE_ROWS(name) TNRX_SAMPLE_FUNCTIONS_##name(TNRX_SAMPLE_FUNCTION_ROW)
    TNRX_SAMPLE_FEATURES(TNRX_SAMPLE_FEATURE_ROWS)};
const uint64_t guest_function_table_count = sizeof(guest_function_table) / sizeof(guest_function_table[0]);

#define TNRX_SAMPLE_IMPORT_ROW(stub, name, first, last, index, count) \
    {::tnrx::sample::import_address(first, last, index, count), stub},

const GuestImportRecord guest_import_table[] = {TNRX_FOR_EACH_IMPORT_STUB(TNRX_SAMPLE_IMPORT_ROW)};
const uint64_t guest_import_table_count = sizeof(guest_import_table) / sizeof(guest_import_table[0]);

static_assert(tnrx::sample::kRpxStart == 0x02E84370 && tnrx::sample::kThreadEntry == 0x02E84500 &&
                  tnrx::sample::kRunFeatures == 0x02E84600,
              "the table names the functions of the sample's layout");
