# Call plumbing and the translation boundary: call_guest, import stubs, trampolines,
# control flow, branch tables and traps, over the shared fixture translation.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")

tnrx_add_test(call_guest_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/call_guest_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)

# Counts the call table's allocation through a wrapped calloc.
tnrx_add_test(call_table_build_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/call_table_build_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)
target_link_options(call_table_build_test PRIVATE -Wl,--wrap=calloc)

# Its own tables at the top of the address space.
tnrx_add_test(call_top_address_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/call_top_address_test.cpp
  LIBS tnrx_runtime)
target_link_libraries(call_top_address_test PRIVATE tnrx_guest_flags)

# Counts the stubs' lookups through a wrapped find_hle.
tnrx_add_test(import_stub_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/import_stub_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)
target_link_options(import_stub_test PRIVATE -Wl,--wrap=_ZN4tnrx8find_hleEPKc)

tnrx_add_test(import_stubs_generator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/import_stubs_generator_test.cpp)
target_compile_definitions(import_stubs_generator_test PRIVATE
  TNRX_IMPORT_STUBS_PY="${CMAKE_SOURCE_DIR}/runtime/calls/import_stubs.py"
  TNRX_IMPORT_STUBS_LIST="${CMAKE_SOURCE_DIR}/runtime/calls/import_stubs.txt")

# Counts the trampolines' slot lookups through a wrapped hook_slot.
tnrx_add_test(trampoline_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/trampoline_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)
target_link_options(trampoline_test PRIVATE -Wl,--wrap=_ZN4tnrx9hook_slotEj)

tnrx_add_test(control_flow_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/control_flow_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)

tnrx_add_test(branch_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/branch_table_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)

tnrx_add_test(trap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls/trap_test.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)
