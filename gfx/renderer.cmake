# The renderer interface and the factory of the Vulkan renderer.
file(GLOB _gfx_renderer_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_sources})
