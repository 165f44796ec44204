# The renderer's files across runs: the record of pipeline keys and the pipeline cache
# data, both written through a temporary file; the prewarm's worker threads.
file(GLOB _gfx_renderer_pipeline_files_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/pipeline_files/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_pipeline_files_sources})
