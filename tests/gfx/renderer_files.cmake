# The renderer's parts that stand apart from the GPU work: texture packs and dumps, the
# pipeline files (the cache file also on lavapipe), their writers across processes and the
# prewarm, the report texts and the frame-composition and scene-effect logic (the effect
# shaders compiled to SPIR-V, the vignette pass drawn on lavapipe).
foreach(_test texture_packs pipeline_files pipeline_record_writers pipeline_prewarm renderer_report renderer_effects vignette_pass)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/${_test}_test.cpp LIBS tnrx_gfx)
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
foreach(_test renderer_effects vignette_pass)
  target_link_libraries(gfx_${_test}_test PRIVATE tnrx_latte)
endforeach()
# The prewarm's workers and counters under ThreadSanitizer, its sources compiled in.
set(_gfx_prewarm_sources pipeline_prewarm pipeline_records pipeline_record_log)
list(TRANSFORM _gfx_prewarm_sources PREPEND "${CMAKE_SOURCE_DIR}/gfx/renderer/pipeline_files/")
list(TRANSFORM _gfx_prewarm_sources APPEND ".cpp")
list(APPEND _gfx_prewarm_sources "${CMAKE_SOURCE_DIR}/platform/file_read.cpp" "${CMAKE_SOURCE_DIR}/platform/text_format.cpp"
  "${CMAKE_SOURCE_DIR}/platform/replace_file.cpp" "${CMAKE_SOURCE_DIR}/platform/file_write.cpp"
  "${CMAKE_SOURCE_DIR}/platform/rewrite_temporary.cpp" "${CMAKE_SOURCE_DIR}/platform/write_target.cpp")
tnrx_add_test(gfx_pipeline_prewarm_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/pipeline_prewarm_test.cpp ${_gfx_prewarm_sources})
target_link_libraries(gfx_pipeline_prewarm_tsan_test PRIVATE Vulkan::Vulkan)
