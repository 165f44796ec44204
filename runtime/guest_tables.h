// What a translation defines: the recompiler's two tables and their counts, the host
// functions they name, the trampolines and bodies of the hookable functions, and the
// digest of the executable it was made from. The runtime declares them here and never
// defines them; a program that calls call_guest must link exactly one translation.
//
// A translation is a CMake library target `tnrx_translation` in the folder named by
// -DTNRX_TRANSLATION_DIR (default sample/translation). The program links it with
// tnrx_link_guest_program (app/CMakeLists.txt): the folder libraries and the translation in
// one linker group that is rescanned, since the runtime reads the translation's tables and
// the translation calls the runtime's stubs and helpers; a static library is enough there.
// The target links tnrx_runtime (PUBLIC) and tnrx_guest_flags (PRIVATE: the flags every guest
// code is compiled with), and depends on tnrx_import_stubs_header: the stubs' declarations,
// import_<module>_<export> and TNRX_FOR_EACH_IMPORT_STUB, are generated at build time from
// runtime/import_stubs.txt into <build>/generated/runtime/import_stub_decls.h (on the
// include path of every target that links tnrx_runtime). Its sources include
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
// What the runtime fixes and a translation relies on, beside the tables:
// - the game's entry is __rpx_start at kGameEntry (app/guest_image.h, 0x02E84370); the main
//   guest thread calls it through call_guest with r3 = argc 1 and r4 = argv naming the
//   executable, "TNRQ_Cafe_US.rpx", the name dump validation reads from /vol/code;
// - the executable's data imports of the default-heap functions are words at fixed
//   addresses, filled with guest thunks when coreinit's memory handlers are registered:
//   MEMAllocFromDefaultHeap at 0xC0007F88, MEMAllocFromDefaultHeapEx at 0xC0007F90 and
//   MEMFreeToDefaultHeap at 0xC0007F98 (os/coreinit_mem_alloc.cpp); translated code loads
//   them and calls through the counter register (call_guest).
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
