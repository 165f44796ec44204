# Texture upload of a tiled 1024x1024 RGBA8 surface with mips (recorded; and with the frame waited for) against memcpy of the same bytes, same run.
tnrx_add_bench(renderer_upload_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer_upload_bench.cpp
  LIBS tnrx_gfx)
target_compile_options(renderer_upload_bench PRIVATE -Wno-missing-field-initializers)
