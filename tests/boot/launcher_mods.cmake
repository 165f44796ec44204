# Quest packs in the launcher: the synchronisation with the save and the game's copies.
tnrx_add_test(boot_quest_packs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/mods/quest_packs_test.cpp LIBS tnrx_boot)
# The mods page in a window on lavapipe.
tnrx_add_test(boot_quests_page_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/mods/quests_page_window_test.cpp LIBS tnrx_boot)
target_compile_definitions(boot_quests_page_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
if(NOT TARGET PkgConfig::TNRX_STB_TESTS)
  pkg_check_modules(TNRX_STB_TESTS REQUIRED IMPORTED_TARGET GLOBAL stb)
endif()
target_link_libraries(boot_quests_page_window_test PRIVATE PkgConfig::TNRX_STB_TESTS)
