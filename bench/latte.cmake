# Latte translation: programs translated per second and their GLSL compiled per second.
tnrx_add_bench(latte_translate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/latte_translate_bench.cpp
  LIBS tnrx_latte tnrx_latte_asm)
