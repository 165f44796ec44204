# H.264 movies: the h264 handlers over libavcodec (decoding) and libswscale (pictures of
# other formats converted to NV12).
file(GLOB _tnrx_h264_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/h264/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_h264_sources})
pkg_check_modules(TNRX_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
target_link_libraries(tnrx_os PRIVATE PkgConfig::TNRX_FFMPEG)
