# Quest packs in the launcher: the synchronisation with the save and the game's copies.
tnrx_add_test(boot_quest_packs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/quest_packs_test.cpp LIBS tnrx_boot)
