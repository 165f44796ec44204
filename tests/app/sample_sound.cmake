# The sample title's sound feature end to end: its WAV capture's length and pitch.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_sound_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_sound_test.cpp)
endif()
