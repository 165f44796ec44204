# Graphics pipelines: the key's byte form and the create info a key becomes (pure), and
# pipeline, layout and effect-pipeline creation on lavapipe with the validation layer.
tnrx_add_test(gfx_renderer_pipeline_key_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_pipeline_key_test.cpp
  LIBS tnrx_gfx)
target_compile_options(gfx_renderer_pipeline_key_test PRIVATE -Wno-missing-field-initializers)
tnrx_add_test(gfx_renderer_pipeline_vulkan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_pipeline_vulkan_test.cpp
  LIBS tnrx_gfx tnrx_latte)
target_compile_options(gfx_renderer_pipeline_vulkan_test PRIVATE -Wno-missing-field-initializers)
tnrx_add_test(gfx_renderer_sampler_state_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_sampler_state_test.cpp
  LIBS tnrx_gfx)
