tnrx_add_test(input_bindings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bindings_test.cpp LIBS tnrx_input)
tnrx_add_test(input_ini_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/input_ini_test.cpp LIBS tnrx_input)
tnrx_add_test(input_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp LIBS tnrx_input)
tnrx_add_test(input_snapshot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp LIBS tnrx_input)
tnrx_add_test(input_gamepad_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamepad_test.cpp LIBS tnrx_input)
tnrx_add_test(input_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_test.cpp LIBS tnrx_input)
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

# These call SDL functions of their own beyond the program's: they link SDL itself.
foreach(_t input_gamepad_test input_x11_test input_overlay_test)
  target_link_libraries(${_t} PRIVATE ${TNRX_INPUT_TEST_SDL2_LINK_LIBRARIES})
endforeach()
