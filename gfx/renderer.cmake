# The renderer interface (its implementation lies in the renderer_*.cmake folders).
file(GLOB _gfx_renderer_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_sources})
