# Decoded 1080p frames per second through the h264 handlers against the ffmpeg
# command-line decoder on the same stream, same run.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
tnrx_add_bench(h264_decode_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/h264_decode_bench.cpp
  LIBS tnrx_fixture_translation tnrx_os)
