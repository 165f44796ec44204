# The coreinit tests' fixture translation: hand-written guest thread entries and the
# full import table over the real import stubs. An object library, so that its tables
# are linked whatever the order of the static libraries that refer to them.
add_library(tnrx_fixture_coreinit1 OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/fixtures_coreinit1/thread_entries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fixtures_coreinit1/tables.cpp)
target_include_directories(tnrx_fixture_coreinit1 PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
target_link_libraries(tnrx_fixture_coreinit1 PUBLIC tnrx_runtime PRIVATE tnrx_guest_flags)

tnrx_add_test(thread_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread/thread_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
