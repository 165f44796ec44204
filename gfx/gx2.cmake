# The GX2 emulation: front end, draw-state setters, display lists, frame boundary.
file(GLOB _gfx_gx2_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/gx2/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_gx2_sources})
target_link_libraries(tnrx_gfx PUBLIC tnrx_os tnrx_runtime)
