# The sample title's pads feature end to end: scripted GamePad presses read by the guest.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_pads_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_pads_test.cpp)
endif()
