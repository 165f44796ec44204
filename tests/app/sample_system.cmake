# The sample title's system feature end to end: its alarm and OSDynLoad lines.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_system_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_system_test.cpp)
endif()
