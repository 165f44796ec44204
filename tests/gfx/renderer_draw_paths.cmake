# The draw paths a game reaches, through VkRenderer::draw on lavapipe with the validation layer.
tnrx_add_test(gfx_renderer_draw_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_draw_paths_test.cpp
  LIBS tnrx_gfx)
target_compile_options(gfx_renderer_draw_paths_test PRIVATE -Wno-missing-field-initializers)
