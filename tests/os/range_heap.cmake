tnrx_add_test(range_heap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/range_heap_test.cpp
  LIBS tnrx_os)
