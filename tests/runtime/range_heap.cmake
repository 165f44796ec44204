tnrx_add_test(range_heap_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory/range_heap_test.cpp
  LIBS tnrx_runtime)

# ThreadSanitizer build: the allocator is compiled into the program with the sanitizer.
tnrx_add_test(range_heap_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory/range_heap_test.cpp ${CMAKE_SOURCE_DIR}/runtime/memory/range_heap.cpp)
