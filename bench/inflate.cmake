# Vanteo's inflate decoder against the system zlib and libdeflate on the same streams:
# generated data of several kinds, and real files (this program and the source tree's
# texts) compressed at levels 1, 6 and 9 when the benchmark starts.
find_package(ZLIB REQUIRED)
tnrx_add_bench(inflate_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inflate_bench.cpp
  LIBS tnrx_runtime ZLIB::ZLIB)
target_compile_definitions(inflate_bench PRIVATE TNRX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
find_library(TNRX_LIBDEFLATE deflate)
find_path(TNRX_LIBDEFLATE_INCLUDE libdeflate.h)
if(TNRX_LIBDEFLATE AND TNRX_LIBDEFLATE_INCLUDE)
  target_link_libraries(inflate_bench PRIVATE ${TNRX_LIBDEFLATE})
  target_compile_definitions(inflate_bench PRIVATE TNRX_HAVE_LIBDEFLATE=1)
endif()
