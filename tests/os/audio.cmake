tnrx_add_test(ax_voice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ax_voice_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(ax_mix_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ax_mix_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(ax_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ax_output_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
