tnrx_add_test(input_events_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/events_test.cpp LIBS tnrx_input)
tnrx_add_test(input_gamepad_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/gamepad_test.cpp LIBS tnrx_input)
tnrx_add_test(input_x11_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/devices/x11_test.cpp LIBS tnrx_input)

# These call SDL functions of their own beyond the program's: they link SDL itself.
pkg_check_modules(TNRX_INPUT_TEST_SDL2 REQUIRED sdl2)
foreach(_t input_gamepad_test input_x11_test)
  target_link_libraries(${_t} PRIVATE ${TNRX_INPUT_TEST_SDL2_LINK_LIBRARIES})
endforeach()
