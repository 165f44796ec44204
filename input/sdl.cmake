# The platform layer (safe file replacement), and SDL2 through pkg-config variables (no imported target), so that other folders may look
# SDL2 up on their own without a clash of target names.
pkg_check_modules(TNRX_INPUT_SDL2 REQUIRED sdl2)
target_include_directories(tnrx_input PUBLIC ${TNRX_INPUT_SDL2_INCLUDE_DIRS})
# SDL itself is opened at the first call (platform/sdl.cmake).
target_link_libraries(tnrx_input PUBLIC tnrx_sdl)
target_link_libraries(tnrx_input PUBLIC tnrx_platform)
