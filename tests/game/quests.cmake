# The quest files, the quest pack library and the save's quest slots.
foreach(_test quest_files quest_library save_quests)
  tnrx_add_test(game_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quests/${_test}_test.cpp LIBS tnrx_quests)
endforeach()
tnrx_add_test(game_save_write_race_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quests/save_write_race_test.cpp
  LIBS tnrx_quests tnrx_os)
