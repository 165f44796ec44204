# The Vulkan renderer: its pure tables and checks anywhere, the rest on lavapipe with the
# validation layer (TNRX_TEST_ENV), directly and through the GX2 handlers.
tnrx_add_test(gfx_renderer_formats_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_formats_test.cpp LIBS tnrx_gfx)
foreach(_test renderer_core renderer_upload renderer_shaders)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/${_test}_test.cpp LIBS tnrx_gfx)
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
# The upload test compares smaller levels with the element-by-element reference addressing.
target_sources(gfx_renderer_upload_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tiling_reference.cpp)
tnrx_add_test(gfx_renderer_gx2_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_gx2_test.cpp
  LIBS tnrx_gfx tnrx_os tnrx_fixture_translation tnrx_runtime tnrx_platform)
# The draw's components (targets, rendering scope, stage sets, fixed-state memo, recorded
# bindings, texture binding, inputs) through fakes of the renderer, without a device.
tnrx_add_test(gfx_renderer_draw_components_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/draw_components_test.cpp
  LIBS tnrx_gfx)
target_compile_options(gfx_renderer_draw_components_test PRIVATE -Wno-missing-field-initializers)
