# One large compressed section loaded into guest memory, its pages mapped ahead of the
# decoder or faulted in by its writes, at several sizes.
tnrx_add_bench(section_load_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/section_load_bench.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
