# Latte translation: programs translated per second and their GLSL compiled per second.
tnrx_add_bench(latte_translate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/latte_translate_bench.cpp
  LIBS tnrx_latte tnrx_latte_asm)

# The shader-cache builder: shaders per second at 1, 2, 4 and all workers.
tnrx_add_bench(shader_cache_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shader_cache_bench.cpp
  LIBS tnrx_latte tnrx_latte_asm)
