# The program over a data folder it cannot use, or cannot write.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_data_folder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/data_folder_test.cpp)
endif()
