file(GLOB _game_items_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/items/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_items_sources})
