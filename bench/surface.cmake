# Detile and retile of a 1280x720 32-bit 2D-tiled image against memcpy of the same bytes, same run.
tnrx_add_bench(surface_tiling_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_tiling_bench.cpp ${CMAKE_SOURCE_DIR}/tests/gfx/tiling_reference.cpp
  LIBS tnrx_gfx)
