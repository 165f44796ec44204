tnrx_add_test(hle_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/hle_state_test.cpp
  LIBS tnrx_runtime tnrx_os)

# The owner is header-only: the program runs under ThreadSanitizer as well, for the hand-over
# between a thread that holds a record and a renewal.
tnrx_add_test(module_state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/module_state_test.cpp)
tnrx_add_test(module_state_tsan_test THREAD_SANITIZER SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/module_state_test.cpp)
