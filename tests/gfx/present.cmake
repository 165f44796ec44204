# Presentation tests. The pure choices run anywhere; the headless presenter on lavapipe with
# the validation layer (TNRX_TEST_ENV); the window one starts its own Xvfb display.
foreach(_test device_plan swapchain_choice presenter_headless presenter_window)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/present/${_test}_test.cpp LIBS tnrx_gfx)
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
target_compile_definitions(gfx_presenter_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
target_link_libraries(gfx_presenter_window_test PRIVATE SDL2::SDL2)
