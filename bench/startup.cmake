# Start-up of a game-sized executable written by the RPX writer: read, inflate, relocate
# and map, each step timed.
tnrx_add_bench(startup_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
target_compile_definitions(startup_bench PRIVATE TNRX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
