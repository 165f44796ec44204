if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_shaders_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_shaders_test.cpp)
endif()
