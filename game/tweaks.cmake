file(GLOB _game_tweaks_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tweaks/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_tweaks_sources})
