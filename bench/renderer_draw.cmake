# CPU cost of one repeated, fully cached draw and of frames of a mix of draws (in the thread's CPU time and in wall time) against recording the same Vulkan commands by hand; frames of one unchanged draw against the same frame bound once by hand, timed to completion; every draw says which groups of state were written since the one before; same run.
tnrx_add_bench(renderer_draw_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_draw_bench.cpp
  LIBS tnrx_gfx)
target_compile_options(renderer_draw_bench PRIVATE -Wno-missing-field-initializers)
