tnrx_add_test(printf_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/common/printf_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
