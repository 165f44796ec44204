# The GX2 emulation with a recording renderer (the surface handlers call guest code: the
# fixture translation supplies the tables).
include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")
foreach(_test gx2_front_end gx2_display_list gx2_frame)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gx2/${_test}_test.cpp
    LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
endforeach()
