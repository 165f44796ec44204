tnrx_add_bench(memory_write_watch_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_write_watch_bench.cpp
  LIBS tnrx_runtime)
tnrx_add_bench(memory_search_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_search_bench.cpp
  LIBS tnrx_runtime)
