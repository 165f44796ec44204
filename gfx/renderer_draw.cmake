# Draw translation: GX2 draws into Vulkan commands, with texture and sampler binding.
file(GLOB _gfx_renderer_draw_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/draw/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_draw_sources})
