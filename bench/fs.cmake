tnrx_add_bench(tnrx_fs_wua_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs_wua_read.cpp
  LIBS tnrx_fs tnrx_wua_writer zstd::libzstd_shared)
