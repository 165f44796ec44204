// The fixture translation's tables: the entries of thread_entries.cpp, every import.
#include "tests/fixtures/fixture_tables.h"
#include "tests/os/fixtures_coreinit1/thread_entries.h"

// Pairs each guest entry address with the C++ function that stands for it, in ascending address
// order. A function added to thread_entries.cpp needs a row here as well as its declaration in the
// header.
TNRX_FIXTURE_FUNCTION_TABLE({0x02000000, guest_02000000}, {0x02000010, guest_02000010},
                            {0x02000030, guest_02000030}, {0x02000040, guest_02000040},
                            {0x02000050, guest_02000050}, {0x02000060, guest_02000060},
                            {0x02000070, guest_02000070}, {0x02000080, guest_02000080},
                            {0x020000a0, guest_020000a0});
TNRX_FIXTURE_IMPORT_TABLE();
TNRX_FIXTURE_EXECUTABLE_SHA1("da39a3ee5e6b4b0d3255bfef95601890afd80709");
