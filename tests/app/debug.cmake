# The debugging aids: the profiler's report, the profiler live, the read and write watch
# and the memory peek. They reach guest memory and the OS state, so they link a translation.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
foreach(_test profile_report profiler read_watch memory_peek)
  tnrx_add_test(app_debug_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/debug/${_test}_test.cpp)
  tnrx_link_guest_program(app_debug_${_test}_test tnrx_fixture_translation)
endforeach()

if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_debug_end_to_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/debug/debug_end_to_end_test.cpp)
endif()
