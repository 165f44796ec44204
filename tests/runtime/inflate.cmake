# The inflate decoder: hand-built streams, code tables, and round trips against the
# system zlib (used only as the reference).
find_package(ZLIB REQUIRED)
tnrx_add_test(inflate_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inflate_stream_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
tnrx_add_test(inflate_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inflate_table_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
tnrx_add_test(inflate_roundtrip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inflate_roundtrip_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
