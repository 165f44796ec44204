# Frame composition and scene effects that need no GPU: the scene-end decision, the
# GamePad inset, the vignette factor, the effect settings and the effect shaders' GLSL.
file(GLOB _gfx_renderer_effects_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/effects/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_effects_sources})
