// What a translation defines: the recompiler's two tables and their counts, the host
// functions they name, the trampolines and bodies of the hookable functions, and the
// digest of the executable it was made from. The runtime declares them here and never
// defines them; a program that calls call_guest must link exactly one translation.
//
// A translation is a CMake library target `tnrx_translation` in the folder named by
// -DTNRX_TRANSLATION_DIR (default sample/translation): an OBJECT library (or a static one
// linked whole-archive), since only the runtime refers to its tables. Its sources include
// "runtime/guest_abi.h" (so that these declarations give the definitions external
// linkage) and define, at global scope:
//
//   const GuestFunctionRecord guest_function_table[] = {{0x02000000, guest_02000000}, ...};
//   const uint64_t guest_function_table_count = <number of records>;
//   const GuestImportRecord guest_import_table[] = {{0xC0006058, import_coreinit_DCFlushRange}, ...};
//   const uint64_t guest_import_table_count = <number of records>;
//   const char translation_executable_sha1[] = "<40 lower-case hex digits>";
//
//   void guest_XXXXXXXX(GuestContext* ctx, uint8_t* mem);   one per entry address
//       XXXXXXXX = eight lower-case hex digits of the guest address; several entries
//       may share one host function; each keeps the rules of runtime/control_flow.h.
//   void guest_XXXXXXXX_body(GuestContext* ctx, uint8_t* mem);   one per hookable address
//       The plain translation; guest_XXXXXXXX is then its hook trampoline
//       (runtime/hook_trampoline.h), and the table names the trampoline.
//
// The import stubs are the runtime's (runtime/import_stubs.h): the import table names
// them, and translated code calls them directly.
//
// Every hookable function the game patches name must exist as trampoline and body; a
// translation that lacks one defines both with TNRX_ABSENT_HOOKABLE (the run then ends
// with the not-recompiled message if it is ever reached), and likewise a plain function
// the patches call directly with TNRX_ABSENT_GUEST_FUNCTION.
#pragma once

#include <cstdint>

#include "runtime/fatal.h"
#include "runtime/guest_context.h"

// One record of guest_function_table: a function entry and its host function (for a
// hookable function its trampoline, so that indirect calls honour overrides).
struct GuestFunctionRecord {
    uint32_t address;  // a multiple of 4
    GuestFn function;
};

// One record of guest_import_table: an import entry and its import stub.
struct GuestImportRecord {
    uint32_t address;
    GuestFn stub;
};

// 16 bytes each: the guest address, four zero bytes, the host function.
static_assert(sizeof(GuestFunctionRecord) == 16 && sizeof(GuestImportRecord) == 16);

// Ascending by address, each address once; the first record has the lowest address.
extern const GuestFunctionRecord guest_function_table[];
extern const uint64_t guest_function_table_count;

// Ascending by address, each address once; one record per import of the executable.
extern const GuestImportRecord guest_import_table[];
extern const uint64_t guest_import_table_count;

// SHA-1 of the executable the translation was made from, as 40 lower-case hex digits
// (NUL-terminated); dump validation accepts exactly that executable.
extern const char translation_executable_sha1[];

// Declares the host function of a guest entry: TNRX_DECLARE_GUEST_FUNCTION(02000000).
#define TNRX_DECLARE_GUEST_FUNCTION(hex) void guest_##hex(GuestContext* ctx, uint8_t* mem)

// Declares the trampoline and the body of a hookable entry: TNRX_DECLARE_HOOKABLE(020e0cfc).
#define TNRX_DECLARE_HOOKABLE(hex)                             \
    void guest_##hex(GuestContext* ctx, uint8_t* mem);         \
    void guest_##hex##_body(GuestContext* ctx, uint8_t* mem)

// A plain function the game patches call that the translation does not contain: reaching
// it ends the run as not recompiled. TNRX_ABSENT_GUEST_FUNCTION(02119ce0).
#define TNRX_ABSENT_GUEST_FUNCTION(hex)                \
    void guest_##hex(GuestContext*, uint8_t*) {         \
        fatal_not_recompiled(0x##hex##u);               \
    }
