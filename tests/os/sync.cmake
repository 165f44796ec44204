tnrx_add_test(sync_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync/sync_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/heap_translation.cpp
  LIBS tnrx_os)

# ThreadSanitizer build: the handlers, the wait records they leave and the shared handler
# helpers are compiled into the program with the sanitizer; guest memory, registry and
# state come from the runtime.
file(GLOB _tnrx_sync_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/os/sync/coreinit_sync*.cpp"
     "${CMAKE_SOURCE_DIR}/os/thread/guest_thread*.cpp")
tnrx_add_test(sync_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sync/sync_test.cpp ${CMAKE_CURRENT_LIST_DIR}/memory/heap_translation.cpp
          ${_tnrx_sync_sources} ${CMAKE_SOURCE_DIR}/os/common/hle_trivial.cpp
  LIBS tnrx_runtime)
