# Surface level arithmetic, layout and tiling (pure), the layout tool, and the surface
# handlers and CPU surface paths on guest memory.
foreach(_test surface_level surface_tiling)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp LIBS tnrx_gfx)
endforeach()
tnrx_add_test(gfx_surface_tool_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/surface_tool_test.cpp LIBS tnrx_gfx)
target_compile_definitions(gfx_surface_tool_test PRIVATE "TNRX_SURFACE_TOOL=\"$<TARGET_FILE:tnrx_surface_layout>\"")
add_dependencies(gfx_surface_tool_test tnrx_surface_layout)
# GX2RCreateSurface calls guest code: the programs carry the fixture translation's tables.
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
foreach(_test surface_handlers surface_cpu)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp
    LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
endforeach()
