tnrx_add_test(tnrx_latte_compile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/compile/glsl_compile_test.cpp
  LIBS tnrx_latte)
