tnrx_add_test(memory_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory/memory_alloc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/memory_space_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/memory/memory_write_watch_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/memory_search_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/memory/memory_watch_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/memory_fault_test.cpp
  LIBS tnrx_runtime)
