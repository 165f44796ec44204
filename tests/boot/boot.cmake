tnrx_add_test(boot_app_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_paths_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_headless_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless_start_test.cpp
              LIBS tnrx_boot tnrx_latte_asm)
# The launcher's GUI pieces; the Vulkan ones render offscreen on lavapipe.
foreach(_test settings_rows ui_sounds gui_texture ui_widgets)
  tnrx_add_test(boot_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp LIBS tnrx_boot)
  target_compile_options(boot_${_test}_test PRIVATE -Wno-missing-field-initializers)
  target_compile_definitions(boot_${_test}_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
  if(NOT TARGET PkgConfig::TNRX_STB_TESTS)
    pkg_check_modules(TNRX_STB_TESTS REQUIRED IMPORTED_TARGET GLOBAL stb)
  endif()
  target_link_libraries(boot_${_test}_test PRIVATE PkgConfig::TNRX_STB_TESTS)
endforeach()
# WebP pictures are written with the encoder of the library the launcher decodes with.
target_link_libraries(boot_gui_texture_test PRIVATE PkgConfig::TNRX_WEBP)
tnrx_add_test(boot_launcher_state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_state_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_launcher_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_window_test.cpp LIBS tnrx_boot)
target_compile_definitions(boot_launcher_window_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
# The frame's panel, controls and texts apart at 1280x720, 1600x900 and 1920x1080.
tnrx_add_test(boot_launcher_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_layout_test.cpp LIBS tnrx_boot)
target_compile_definitions(boot_launcher_layout_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
