# The frame's composition (GamePad inset, vignette), the effect passes and the scene
# effects, the effect shaders made at start-up, and the pipeline prewarm and cache saving.
file(GLOB _gfx_renderer_compose_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/compose/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_compose_sources})
