# Surface level arithmetic, layout and tiling (pure), the layout tool, and the surface
# handlers and CPU surface paths on guest memory.
# The tiling tests compare with the element-by-element reference addressing (shared with
# the renderer's upload test, so it stays here).
set(_reference ${CMAKE_CURRENT_LIST_DIR}/tiling_reference.cpp)
tnrx_add_test(gfx_surface_level_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_level_test.cpp LIBS tnrx_gfx)
tnrx_add_test(gfx_surface_tiling_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_tiling_test.cpp
  ${_reference} LIBS tnrx_gfx)
tnrx_add_test(gfx_surface_tool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_tool_test.cpp LIBS tnrx_gfx)
target_compile_definitions(gfx_surface_tool_test PRIVATE "TNRX_SURFACE_TOOL=\"$<TARGET_FILE:tnrx_surface_layout>\"")
add_dependencies(gfx_surface_tool_test tnrx_surface_layout)
# GX2RCreateSurface calls guest code: the programs carry the fixture translation's tables.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
tnrx_add_test(gfx_surface_handlers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_handlers_test.cpp
  LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
tnrx_add_test(gfx_surface_cpu_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_cpu_test.cpp ${_reference}
  LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
# The headers of gfx/surface, each compiled alone: it reads them from the source tree.
tnrx_add_test(gfx_surface_headers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface/surface_headers_test.cpp)
target_compile_definitions(gfx_surface_headers_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
