# The presenter: window, Vulkan device, swapchain, presentation, captures, window events,
# and the GamePad view mode that F3 cycles and the frame boundary reads.
file(GLOB _gfx_present_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/present/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_present_sources})
target_link_libraries(tnrx_gfx PUBLIC Vulkan::Vulkan tnrx_sdl)
