tnrx_add_test(tnrx_latte_content_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/content/content_reader_test.cpp
  LIBS tnrx_latte tnrx_fs)
