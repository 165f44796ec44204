# The window's size against a display of its own (Xvfb): the size hook, the minimum, and
# the swapchain through fullscreen.
tnrx_add_test(gfx_window_size_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/present/window_size_window_test.cpp
  LIBS tnrx_gfx)
target_compile_definitions(gfx_window_size_window_test PRIVATE
  "TNRX_TEST_CAPTURE_DIR=\"${CMAKE_BINARY_DIR}/test-captures\"")
target_link_libraries(gfx_window_size_window_test PRIVATE SDL2::SDL2)
