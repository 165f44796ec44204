# The program's end on SIGINT, SIGTERM, SIGHUP and SIGKILL, headless and windowed, with its
# captures open, and the ends that terminals and shells make (a closed terminal, signals back
# to back, nohup, a reader that goes away).
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_end_signals_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/end_signals_test.cpp)
  tnrx_add_sample_test(app_terminal_ends_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/terminal_ends_test.cpp)
endif()
