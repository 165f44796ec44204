# The frame's composition and the effect passes of the renderer, on lavapipe with the
# validation layer; the pipeline prewarm over pipelines.bin.
tnrx_add_test(gfx_renderer_compose_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_compose_test.cpp LIBS tnrx_gfx)
target_compile_options(gfx_renderer_compose_test PRIVATE -Wno-missing-field-initializers)
tnrx_add_test(gfx_renderer_prewarm_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/renderer_prewarm_test.cpp LIBS tnrx_gfx)
target_compile_options(gfx_renderer_prewarm_test PRIVATE -Wno-missing-field-initializers)
