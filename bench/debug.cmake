# The sample title's run time with the sampling profiler on against off, in the same run.
if(TARGET vanteo AND TARGET tnrx_sample_dump)
  tnrx_add_bench(debug_profiler_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/debug_profiler_bench.cpp)
  target_compile_definitions(debug_profiler_bench PRIVATE
    "TNRX_VANTEO=\"$<TARGET_FILE:vanteo>\"" "TNRX_SAMPLE_DUMP=\"${TNRX_SAMPLE_DUMP}\"")
  add_dependencies(debug_profiler_bench vanteo tnrx_sample_dump)
endif()
