# H.264 movies: the h264 handlers over libavcodec (decoding) and libswscale (pictures of
# other formats converted to NV12). Only their headers are used at build time: the
# libraries are loaded when the game opens its first decoder (h264/h264_library.h), so
# the program does not link them and a start does not load them.
file(GLOB _tnrx_h264_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/h264/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_h264_sources})
pkg_check_modules(TNRX_FFMPEG REQUIRED libavcodec libavutil libswscale)
target_include_directories(tnrx_os SYSTEM PRIVATE ${TNRX_FFMPEG_INCLUDE_DIRS})
target_compile_options(tnrx_os PRIVATE ${TNRX_FFMPEG_CFLAGS_OTHER})
target_link_libraries(tnrx_os PRIVATE ${CMAKE_DL_LIBS})
