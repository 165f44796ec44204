# Surface level arithmetic, format element sizes, layout and tiling, the GX2 surface
# handlers and CPU surface paths.
file(GLOB _gfx_surface_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/surface/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_surface_sources})
# The command-line layout tool.
add_executable(tnrx_surface_layout "${CMAKE_CURRENT_LIST_DIR}/surface/tool/surface_layout_main.cpp")
target_link_libraries(tnrx_surface_layout PRIVATE tnrx_gfx)
