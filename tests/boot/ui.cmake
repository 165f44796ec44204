# The launcher's GUI pieces; the Vulkan ones render offscreen on lavapipe.
foreach(_test settings_rows ui_sounds gui_texture ui_widgets)
  tnrx_add_test(boot_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui/${_test}_test.cpp LIBS tnrx_boot)
  target_compile_options(boot_${_test}_test PRIVATE -Wno-missing-field-initializers)
  target_compile_definitions(boot_${_test}_test PRIVATE "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
  if(NOT TARGET PkgConfig::TNRX_STB_TESTS)
    pkg_check_modules(TNRX_STB_TESTS REQUIRED IMPORTED_TARGET GLOBAL stb)
  endif()
  target_link_libraries(boot_${_test}_test PRIVATE PkgConfig::TNRX_STB_TESTS)
endforeach()
# WebP pictures are written with the encoder of the library the launcher decodes with.
target_link_libraries(boot_gui_texture_test PRIVATE PkgConfig::TNRX_WEBP)
