tnrx_add_test(input_snapshot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pad/snapshot_test.cpp LIBS tnrx_input)
