# SDL opened at the program's first call into it (sdl/sdl_library.cpp). The folders that
# use SDL link this instead of the library, so that a start that never calls SDL never
# loads it.
pkg_check_modules(TNRX_SDL2 REQUIRED sdl2)
add_library(tnrx_sdl STATIC "${CMAKE_CURRENT_LIST_DIR}/sdl/sdl_library.cpp")
target_include_directories(tnrx_sdl PUBLIC ${TNRX_SDL2_INCLUDE_DIRS})
target_compile_options(tnrx_sdl PUBLIC ${TNRX_SDL2_CFLAGS_OTHER})
target_link_libraries(tnrx_sdl PUBLIC ${CMAKE_DL_LIBS})
