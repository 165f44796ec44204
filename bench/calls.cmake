# Cost of the call paths of translated code against a direct host call, same run.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
tnrx_add_bench(calls_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calls_bench.cpp
  LIBS tnrx_fixture_translation tnrx_runtime)
