# Render targets, surface formats, surface operations and read-backs.
file(GLOB _gfx_renderer_targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/targets/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_targets})
