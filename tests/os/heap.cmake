tnrx_add_test(heap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory/heap_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/heap_translation.cpp
  LIBS tnrx_os)
