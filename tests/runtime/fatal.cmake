tnrx_add_test(fatal_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/fatal_test.cpp
  LIBS tnrx_runtime)
