tnrx_add_test(registry_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/registry_test.cpp
  LIBS tnrx_runtime)
