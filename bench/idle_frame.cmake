# CPU time per frame by thread of the sample title at its 60 FPS pacing (lavapipe apart).
if(TARGET vanteo AND TARGET tnrx_sample_dump)
  tnrx_add_bench(idle_frame_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/idle_frame_bench.cpp)
  target_compile_definitions(idle_frame_bench PRIVATE
    "TNRX_VANTEO=\"$<TARGET_FILE:vanteo>\"" "TNRX_SAMPLE_DUMP=\"${TNRX_SAMPLE_DUMP}\"")
  add_dependencies(idle_frame_bench vanteo tnrx_sample_dump)
endif()
# One write-watch pass over an idle list against its system queries, stamps and sleep alone.
tnrx_add_bench(write_watch_pass_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/write_watch_pass_bench.cpp
  LIBS tnrx_runtime)
