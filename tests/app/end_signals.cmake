# The program's end on SIGINT, SIGTERM, SIGHUP and SIGKILL, headless and windowed, with its
# captures open.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_end_signals_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/end_signals_test.cpp)
endif()
