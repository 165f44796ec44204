tnrx_add_test(platform_sdl_library_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl/sdl_library_test.cpp
  LIBS tnrx_sdl)
