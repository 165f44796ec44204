# The platform layer (safe file replacement), and SDL2 through pkg-config variables (no imported target), so that other folders may look
# SDL2 up on their own without a clash of target names.
pkg_check_modules(TNRX_INPUT_SDL2 REQUIRED sdl2)
target_include_directories(tnrx_input PUBLIC ${TNRX_INPUT_SDL2_INCLUDE_DIRS})
target_link_libraries(tnrx_input PUBLIC ${TNRX_INPUT_SDL2_LINK_LIBRARIES})
target_link_libraries(tnrx_input PUBLIC tnrx_platform)
