file(GLOB _game_camera_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/camera/*.cpp")
target_sources(tnrx_game PRIVATE ${_game_camera_sources})
