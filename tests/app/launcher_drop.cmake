if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_launcher_drop_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/launcher_drop_test.cpp
    "${TNRX_SAMPLE_SHA1_SOURCE}")
  add_dependencies(app_launcher_drop_test tnrx_sample_executable)
  target_compile_definitions(app_launcher_drop_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
endif()
