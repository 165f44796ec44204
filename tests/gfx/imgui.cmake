# Vanteo's renderer of GUI draw data, offscreen and in the presenter's overlay pass.
tnrx_add_test(gfx_imgui_renderer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/imgui/imgui_renderer_test.cpp
  LIBS tnrx_gfx PkgConfig::TNRX_IMGUI)
target_compile_options(gfx_imgui_renderer_test PRIVATE -Wno-missing-field-initializers)
target_compile_definitions(gfx_imgui_renderer_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
if(NOT TARGET PkgConfig::TNRX_STB_TESTS)
  pkg_check_modules(TNRX_STB_TESTS REQUIRED IMPORTED_TARGET GLOBAL stb)
endif()
target_link_libraries(gfx_imgui_renderer_test PRIVATE PkgConfig::TNRX_STB_TESTS)
