# The .wua writer: a library for tests and the sample title's dump, and a packing tool
# used at build time.
add_library(tnrx_wua_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/writers/wua_writer.cpp)
target_include_directories(tnrx_wua_writer PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(tnrx_wua_writer PUBLIC zstd::libzstd_shared tnrx_platform)

add_executable(tnrx_wua_pack ${CMAKE_CURRENT_LIST_DIR}/writers/wua_pack_main.cpp)
target_link_libraries(tnrx_wua_pack PRIVATE tnrx_wua_writer)
