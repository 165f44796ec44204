tnrx_add_test(trivial_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/common/trivial_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
