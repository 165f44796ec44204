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
// runtime/calls/import_stubs.txt into <build>/generated/runtime/import_stub_decls.h (on the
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
//       may share one host function; each keeps the rules of runtime/calls/control_flow.h.
//   void guest_XXXXXXXX_body(GuestContext* ctx, uint8_t* mem);   one per hookable address
//       The plain translation; guest_XXXXXXXX is then its hook trampoline
//       (runtime/calls/hook_trampoline.h), and the table names the trampoline.
//
// The import stubs are the runtime's (runtime/calls/import_stubs.h): the import table names
// them, and translated code calls them directly.
//
// What the runtime fixes and a translation relies on, beside the tables; the addresses and
// the name are the title record's (runtime/hle/title_record.h, the game's in game/title.h):
// - the main guest thread calls the title's `entry` (__rpx_start) through call_guest with
//   r3 = argc 1 and r4 = argv naming the executable, `executable_name`, the name dump
//   validation reads from /vol/code;
// - the executable's data imports of the default-heap functions are words at fixed
//   addresses, filled with guest thunks when coreinit's memory handlers are registered:
//   MEMAllocFromDefaultHeap at `heap_alloc_word`, MEMAllocFromDefaultHeapEx at
//   `heap_alloc_ex_word` and MEMFreeToDefaultHeap at `heap_free_word`
//   (os/memory/coreinit_mem_alloc.cpp); translated code loads them and calls through the
//   counter register (call_guest).
//
// Every hookable function the game patches name must exist as trampoline and body; a
// translation that lacks one defines both with TNRX_ABSENT_HOOKABLE (the run then ends
// with the not-recompiled message if it is ever reached), and likewise a plain function
// the patches call directly with TNRX_ABSENT_GUEST_FUNCTION.
#pragma once

#include <cstdint>

#include "runtime/hle/fatal.h"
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
#define TNRX_DECLARE_HOOKABLE(hex)                     \
    void guest_##hex(GuestContext* ctx, uint8_t* mem); \
    void guest_##hex##_body(GuestContext* ctx, uint8_t* mem)

// A plain function the game patches call that the translation does not contain: reaching
// it ends the run as not recompiled. TNRX_ABSENT_GUEST_FUNCTION(02119ce0).
#define TNRX_ABSENT_GUEST_FUNCTION(hex) \
    void guest_##hex(GuestContext*, uint8_t*) { fatal_not_recompiled(0x##hex##u); }

// Every guest function the game patches name, in address order: HOOKABLE(hex) for a
// function they override (trampoline and body), PLAIN(hex) for one they call directly.
// A translation defines each (absent ones with the two macros above); its function table
// names them all: TNRX_FOR_EACH_GAME_FUNCTION(TNRX_ABSENT_HOOKABLE, TNRX_ABSENT_GUEST_FUNCTION).
// clang-format off
#define TNRX_FOR_EACH_GAME_FUNCTION(HOOKABLE, PLAIN) \
    HOOKABLE(02019ad4) HOOKABLE(02019b70) HOOKABLE(02019c0c) HOOKABLE(02019ca8) HOOKABLE(02019d30) HOOKABLE(02019e38) \
    HOOKABLE(0201a020) PLAIN(02037600) PLAIN(0203787c) HOOKABLE(020431f8) HOOKABLE(020432bc) HOOKABLE(020432c8) \
    HOOKABLE(02043308) HOOKABLE(020435b4) PLAIN(0205ad00) PLAIN(020bfc74) HOOKABLE(020e0cfc) HOOKABLE(020e28a0) \
    HOOKABLE(020e8dd4) HOOKABLE(020eca2c) PLAIN(02119ce0) PLAIN(0213f040) HOOKABLE(02141de0) PLAIN(0214218c) \
    PLAIN(02143064) PLAIN(02166a14) HOOKABLE(02180870) PLAIN(0219880c) PLAIN(02199e48) PLAIN(0219c830) \
    PLAIN(021c3c5c) HOOKABLE(021c3dcc) HOOKABLE(021c4304) PLAIN(021ccdd4) PLAIN(021cdcf0) HOOKABLE(021ce834) \
    HOOKABLE(021d24bc) HOOKABLE(021d2724) PLAIN(021d3e1c) HOOKABLE(021d431c) HOOKABLE(021d4420) HOOKABLE(021d8c8c) \
    HOOKABLE(021e3978) HOOKABLE(021e55a8) HOOKABLE(021ef1a8) HOOKABLE(021efa70) HOOKABLE(021f0e7c) HOOKABLE(021f1140) \
    HOOKABLE(021f1b00) HOOKABLE(022101f4) HOOKABLE(02217f10) HOOKABLE(0221a430) HOOKABLE(0221c614) PLAIN(0222b34c) \
    HOOKABLE(0227e138) HOOKABLE(0227ffc0) HOOKABLE(02286890) HOOKABLE(02286de8) HOOKABLE(02286f18) PLAIN(0228d1b4) \
    HOOKABLE(0259fb84) HOOKABLE(025f2810) HOOKABLE(0261c0fc) PLAIN(0265e308) PLAIN(0265f010) PLAIN(0265fae4) \
    PLAIN(026611b8) HOOKABLE(02687d38) HOOKABLE(0268e7dc) HOOKABLE(026a6b80) PLAIN(026acbb8) HOOKABLE(026acf64) \
    HOOKABLE(026ad984) PLAIN(027518e8) PLAIN(02751e5c) PLAIN(02752470) HOOKABLE(0275412c) HOOKABLE(0275bd84) \
    HOOKABLE(027695a0) HOOKABLE(02863258) HOOKABLE(028abc3c) HOOKABLE(028b0f70) PLAIN(02a72ce8) HOOKABLE(02a7830c) \
    HOOKABLE(02a79f90) HOOKABLE(02a8504c) PLAIN(02adef64) HOOKABLE(02ae1e40) PLAIN(02af349c) HOOKABLE(02bbfd3c) \
    HOOKABLE(02c0e43c)
// clang-format on

// Declarations of all of them, for code that calls them by name (the game patches).
#define TNRX_GAME_DECLARE_HOOKABLE_ITEM(hex) TNRX_DECLARE_HOOKABLE(hex);
#define TNRX_GAME_DECLARE_PLAIN_ITEM(hex) TNRX_DECLARE_GUEST_FUNCTION(hex);
TNRX_FOR_EACH_GAME_FUNCTION(TNRX_GAME_DECLARE_HOOKABLE_ITEM, TNRX_GAME_DECLARE_PLAIN_ITEM)

// One function-table row per function of the list (hookables by their trampoline).
#define TNRX_GAME_FUNCTION_ROW(hex) {0x##hex##u, guest_##hex},
