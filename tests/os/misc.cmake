tnrx_add_test(misc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/misc/misc_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
