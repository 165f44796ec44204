# The renderer's parts that stand apart from the GPU work: texture packs and dumps, the
# pipeline files and prewarm (the cache file also on lavapipe), the report texts and the
# frame-composition and scene-effect logic (the effect shaders compiled to SPIR-V, the
# vignette pass drawn on lavapipe).
foreach(_test texture_packs pipeline_files renderer_report renderer_effects vignette_pass)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp LIBS tnrx_gfx)
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
foreach(_test renderer_effects vignette_pass)
  target_link_libraries(gfx_${_test}_test PRIVATE tnrx_latte)
endforeach()
