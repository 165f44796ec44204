file(GLOB _game_boot_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/boot/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_boot_sources})
