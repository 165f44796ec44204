if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_launcher_tabs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/launcher_tabs_test.cpp)
  target_compile_definitions(app_launcher_tabs_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
endif()
