# The renderer's files on the sample title end to end: the pipeline records and cache
# reused by a second run, the texture dump and its replacement from a pack folder, the
# draw block of the frame dump, and the vignette over the dumped frame.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_renderer_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_renderer_files_test.cpp
                       LIBS tnrx_gfx)
endif()
