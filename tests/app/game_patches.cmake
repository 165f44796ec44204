# The sample title with every game patch installed: its run is unchanged, and the trace
# names the installers in start-up order.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_game_patches_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/game_patches_test.cpp)
endif()
