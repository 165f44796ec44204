# The game patches over a fixture translation whose bodies the tests program.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
if(TARGET tnrx_game)
  tnrx_add_fixture_translation(tnrx_game_fixture_translation GAME_FUNCTIONS SOURCES
    "${CMAKE_CURRENT_LIST_DIR}/translation/functions.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/translation/tables.cpp")
  file(GLOB_RECURSE _game_tests RELATIVE "${CMAKE_CURRENT_LIST_DIR}" CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_LIST_DIR}/*_test.cpp")
  # The quest tests need no translation: quests.cmake declares them.
  list(FILTER _game_tests EXCLUDE REGEX "^quests/")
  foreach(_file IN LISTS _game_tests)
    get_filename_component(_test "${_file}" NAME_WE)
    tnrx_add_test(game_${_test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_file}
      LIBS tnrx_game_fixture_translation tnrx_game tnrx_runtime)
  endforeach()
  # Sees the end of the detached probe thread through a wrapped item_sets_probe.
  target_link_options(game_item_set_tools_test PRIVATE
    -Wl,--wrap=_ZN4tnrx4game15item_sets_probeERKNSt10filesystem7__cxx114pathEi)
endif()
