# One append to pipelines.bin holding 20, 200 and 2,000 records, against the earlier
# whole-file rewrite at the same counts, same run.
tnrx_add_bench(pipeline_records_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipeline_records_bench.cpp
  LIBS tnrx_gfx)
