tnrx_add_test(time_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/time/time_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
