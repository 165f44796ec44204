# The AX mixer's CPU time per second of audio with every voice playing, against real time.
tnrx_add_bench(ax_mix_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ax_mix_bench.cpp
  LIBS tnrx_os)
