# Presentation tests. The pure choices run anywhere; the Vulkan ones on lavapipe with the
# validation layer (TNRX_TEST_ENV); the window ones start their own Xvfb display.
set(_gfx_test_libs tnrx_gfx)
foreach(_test device_plan swapchain_choice vk_compat vk_objects presenter_headless presenter_window)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp LIBS ${_gfx_test_libs})
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
target_compile_definitions(gfx_presenter_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
target_link_libraries(gfx_presenter_window_test PRIVATE SDL2::SDL2)
# The GX2 emulation with a recording renderer (the surface handlers call guest code: the
# fixture translation supplies the tables).
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
foreach(_test gx2_front_end gx2_display_list gx2_frame)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp
    LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
endforeach()
# Vanteo's renderer of GUI draw data, offscreen and in the presenter's overlay pass.
tnrx_add_test(gfx_imgui_renderer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/imgui_renderer_test.cpp
  LIBS tnrx_gfx PkgConfig::TNRX_IMGUI)
target_compile_options(gfx_imgui_renderer_test PRIVATE -Wno-missing-field-initializers)
target_compile_definitions(gfx_imgui_renderer_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
if(NOT TARGET PkgConfig::TNRX_STB_TESTS)
  pkg_check_modules(TNRX_STB_TESTS REQUIRED IMPORTED_TARGET GLOBAL stb)
endif()
target_link_libraries(gfx_imgui_renderer_test PRIVATE PkgConfig::TNRX_STB_TESTS)
