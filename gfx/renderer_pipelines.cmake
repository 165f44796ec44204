# Graphics pipelines: the key and its byte form, the Latte-to-Vulkan tables, pipeline
# layouts, pipeline creation, the pipeline map and the post-effect pipeline family.
file(GLOB _gfx_renderer_pipelines_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/pipelines/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_pipelines_sources})
target_link_libraries(tnrx_gfx PUBLIC tnrx_latte)
