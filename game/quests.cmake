# The quest files, the quest pack library and the quest slots of the save: a library of
# its own (it needs no translation), used by the launcher.
file(GLOB _game_quests_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/quests/*.cpp")
add_library(tnrx_quests STATIC ${_game_quests_sources})
target_include_directories(tnrx_quests PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(tnrx_quests PUBLIC tnrx_fs tnrx_platform)
