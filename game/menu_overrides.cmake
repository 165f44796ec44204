file(GLOB _game_menu_overrides_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/menu/overrides/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_menu_overrides_sources})
