# Vanteo's inflate decoder against the system zlib on the same streams.
find_package(ZLIB REQUIRED)
tnrx_add_bench(inflate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inflate_bench.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
