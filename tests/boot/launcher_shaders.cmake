# The launcher's shader preparation, in a window on lavapipe, over shaders made by the assembler.
tnrx_add_test(boot_launcher_shaders_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher/launcher_shaders_test.cpp
              LIBS tnrx_boot tnrx_latte_asm)
target_compile_definitions(boot_launcher_shaders_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
