tnrx_add_test(hle_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hle/hle_state_test.cpp
  LIBS tnrx_runtime tnrx_os)
