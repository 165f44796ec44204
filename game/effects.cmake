file(GLOB _game_effects_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/effects/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_effects_sources})
