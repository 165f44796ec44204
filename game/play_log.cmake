file(GLOB _game_play_log_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/play_log/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_play_log_sources})
