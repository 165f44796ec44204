# The sample title's graphics feature end to end: the frame limit and the frame loop.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_graphics_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_graphics_test.cpp)
endif()
