# The renderer's statistics report and the draw-dump text of frame dumps.
file(GLOB _gfx_renderer_report_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/report/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_report_sources})
