# The settings window's and the on-screen keyboard's rules, and both in a window on lavapipe.
tnrx_add_test(boot_launcher_settings_rules_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/settings/launcher_settings_rules_test.cpp
  LIBS tnrx_boot)
target_compile_options(boot_launcher_settings_rules_test PRIVATE -Wno-missing-field-initializers)
tnrx_add_test(boot_launcher_settings_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/settings/launcher_settings_window_test.cpp
  LIBS tnrx_boot)
target_compile_definitions(boot_launcher_settings_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
