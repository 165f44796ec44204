# The inflate decoder: hand-built streams, code tables, and round trips against the
# system zlib (used only as the reference).
find_package(ZLIB REQUIRED)
tnrx_add_test(inflate_stream_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/inflate_stream_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
tnrx_add_test(inflate_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/inflate_table_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
tnrx_add_test(inflate_roundtrip_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/inflate_roundtrip_test.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)

# UndefinedBehaviorSanitizer build of the decoder and its round trips: back-references and
# damaged streams must not compute out-of-range pointers on the way.
file(GLOB _tnrx_inflate_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/runtime/loader/inflate*.cpp")
tnrx_add_test(inflate_ubsan_test UNDEFINED_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/inflate_roundtrip_test.cpp ${_tnrx_inflate_sources}
  LIBS ZLIB::ZLIB)
