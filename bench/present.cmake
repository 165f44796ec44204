# present_pixels throughput (1280x720 RGBA8 frames per second) against memcpy of the
# same bytes. Opens a window: it starts a private Xvfb when no display is set.
tnrx_add_bench(present_pixels_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/present_pixels_bench.cpp
  LIBS tnrx_gfx)
target_compile_options(present_pixels_bench PRIVATE -Wno-missing-field-initializers)
