# Vertex stream and index conversion at 1K to 1M vertices through the renderer's streaming
# memory and arena, against plain loops doing the same work, measured in the same run.
tnrx_add_bench(renderer_streams_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_streams_bench.cpp
  LIBS tnrx_gfx)
