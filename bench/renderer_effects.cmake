# The effect start-up from the built-in SPIR-V against compiling the effect GLSL first, same run.
tnrx_add_bench(renderer_effects_start_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_effects_start_bench.cpp
  LIBS tnrx_gfx)
target_compile_options(renderer_effects_start_bench PRIVATE -Wno-missing-field-initializers)
