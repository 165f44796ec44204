tnrx_add_test(hle_bind_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/hle_bind_test.cpp
  LIBS tnrx_runtime)
