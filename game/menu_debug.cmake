file(GLOB _game_menu_debug_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/menu/debug/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_menu_debug_sources})
