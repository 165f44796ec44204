# RPX image writer for tests and the sample title's build; compresses with the system zlib
# (the program itself inflates with its own decoder and does not link zlib).
find_package(ZLIB REQUIRED)
add_library(tnrx_rpx_writer STATIC "${CMAKE_CURRENT_SOURCE_DIR}/writers/rpx_writer.cpp")
target_include_directories(tnrx_rpx_writer PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(tnrx_rpx_writer PUBLIC ZLIB::ZLIB tnrx_platform)
