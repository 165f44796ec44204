# The Vulkan compatibility layer: dynamic rendering and synchronization2 or their
# emulation with render passes and classic barriers.
file(GLOB _gfx_vulkan_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/vulkan/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_vulkan_sources})
target_link_libraries(tnrx_gfx PUBLIC Vulkan::Vulkan)
