tnrx_add_test(tnrx_latte_shader_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache/shader_cache_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_shader_cache_build_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache/shader_cache_build_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_worker_threads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache/worker_threads_test.cpp
  LIBS tnrx_latte)
