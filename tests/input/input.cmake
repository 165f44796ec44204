tnrx_add_test(input_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp LIBS tnrx_input)

# ThreadSanitizer build: the whole input layer compiled into the program with the sanitizer.
file(GLOB _tnrx_input_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/input/*.cpp"
     "${CMAKE_SOURCE_DIR}/input/*/*.cpp")
pkg_check_modules(TNRX_INPUT_TEST_SDL2 REQUIRED sdl2)
tnrx_add_test(input_concurrency_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp ${_tnrx_input_sources}
  LIBS ${TNRX_INPUT_TEST_SDL2_LINK_LIBRARIES} tnrx_platform)
target_include_directories(input_concurrency_tsan_test PRIVATE ${TNRX_INPUT_TEST_SDL2_INCLUDE_DIRS})

# Text entry and the per-frame overlay (the window tests start their own Xvfb).
tnrx_add_test(input_text_entry_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_entry_test.cpp LIBS tnrx_input)
tnrx_add_test(input_overlay_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlay_test.cpp LIBS tnrx_input)
# It calls SDL functions of its own beyond the program's: it links SDL itself.
target_link_libraries(input_overlay_test PRIVATE ${TNRX_INPUT_TEST_SDL2_LINK_LIBRARIES})
