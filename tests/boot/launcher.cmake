tnrx_add_test(boot_launcher_state_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/launcher_state_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_launcher_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/launcher_window_test.cpp LIBS tnrx_boot)
target_compile_definitions(boot_launcher_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
# The frame's panel, controls and texts apart at 1280x720, 1600x900 and 1920x1080.
tnrx_add_test(boot_launcher_layout_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/launcher_layout_test.cpp LIBS tnrx_boot)
target_compile_definitions(boot_launcher_layout_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
