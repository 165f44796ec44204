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
# The decoder tells a fixed output's progress as it goes, so the progress comes with it.
file(GLOB _tnrx_inflate_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/runtime/loader/inflate*.cpp")
list(APPEND _tnrx_inflate_sources "${CMAKE_SOURCE_DIR}/runtime/loader/write_progress.cpp")
# It builds the decoder without the processor-specific variants (BMI2 block loop, AVX2
# Adler-32) that the other programs run on this machine, so both forms are exercised.
tnrx_add_test(inflate_ubsan_test UNDEFINED_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/inflate_roundtrip_test.cpp ${_tnrx_inflate_sources}
  LIBS ZLIB::ZLIB)
target_compile_definitions(inflate_ubsan_test PRIVATE TNRX_INFLATE_BASELINE_ONLY=1)
