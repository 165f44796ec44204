tnrx_add_bench(range_heap_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/range_heap_mix.cpp
  LIBS tnrx_runtime)
