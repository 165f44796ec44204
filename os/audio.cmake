# AX audio: voices, mixer and output (SDL2 queued audio, WAV capture).
file(GLOB _tnrx_audio_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/audio/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_audio_sources})
pkg_check_modules(TNRX_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
target_link_libraries(tnrx_os PUBLIC PkgConfig::TNRX_SDL2)
