include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")

tnrx_add_test(app_settings_env_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_env_test.cpp LIBS tnrx_app)
tnrx_add_test(app_launch_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/launch_options_test.cpp LIBS tnrx_app)
tnrx_add_test(app_output_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_channel_test.cpp LIBS tnrx_app)

# Pieces of the start-up that run guest code or reach the OS emulation link a translation.
foreach(_test guest_main_thread host_main_loop import_trace)
  tnrx_add_test(app_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp)
  tnrx_link_guest_program(app_${_test}_test tnrx_fixture_translation)
endforeach()
