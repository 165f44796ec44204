# The records GX2 hands the renderer (draw state, surface descriptions, draw summaries):
# below both, so that the renderer and surface/ depend on them and not on gx2.
file(GLOB _gfx_records_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/records/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_records_sources})
