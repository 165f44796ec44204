tnrx_add_test(h264_access_unit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/h264/h264_access_unit_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(h264_decoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/h264/h264_decoder_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
