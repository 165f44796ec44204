# The program's window against a display too small for the size it is given.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_window_size_run_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/window_size_run_test.cpp)
endif()
