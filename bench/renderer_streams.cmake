# Vertex stream and index conversion throughput against memcpy plus a byte swap of the
# same guest bytes, measured in the same run.
tnrx_add_bench(renderer_streams_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_streams_bench.cpp
  LIBS tnrx_gfx)
