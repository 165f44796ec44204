# The sample title's first draw end to end: the textured triangle in the dumped frame and
# the draw skipped when the pixel shader's translation is missing from the cache.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_draw_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_draw_test.cpp)
endif()
