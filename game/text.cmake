file(GLOB _game_text_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/text/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_text_sources})
