include("${CMAKE_SOURCE_DIR}/tests/fixtures/fixture_translation.cmake")

tnrx_add_test(app_settings_env_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options/settings_env_test.cpp LIBS tnrx_app)
# The same tests in one process, in shuffled orders: each restores what it changes.
add_test(NAME app_settings_env_test.one_process COMMAND app_settings_env_test --gtest_shuffle --gtest_repeat=4)
tnrx_add_test(app_launch_options_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options/launch_options_test.cpp LIBS tnrx_app)
tnrx_add_test(app_output_channel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry/output_channel_test.cpp LIBS tnrx_app)
tnrx_add_test(app_window_size_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/options/window_size_test.cpp LIBS tnrx_app)
tnrx_add_test(app_window_failure_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup/window_failure_test.cpp LIBS tnrx_app)
tnrx_add_test(app_leftover_sweep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup/leftover_sweep_test.cpp LIBS tnrx_app)

# Pieces of the start-up that run guest code or reach the OS emulation link a translation.
foreach(_test startup/guest_image registrations/guest_registrations startup/guest_startup
              startup/guest_main_thread main_loop/host_main_loop debug/import_trace)
  get_filename_component(_name "${_test}" NAME)
  tnrx_add_test(app_${_name}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp)
  tnrx_link_guest_program(app_${_name}_test tnrx_fixture_translation)
endforeach()

# End to end: the program over the sample title, and over a translation whose entry
# keeps running (for the exit limits).
if(TARGET vanteo AND TARGET tnrx_sample_dump)
  foreach(_variant spin busy_exit)
    tnrx_add_fixture_translation(tnrx_app_${_variant}_translation SOURCES
      "${CMAKE_CURRENT_LIST_DIR}/spin_translation/${_variant}.cpp" "${TNRX_SAMPLE_SHA1_SOURCE}")
    add_dependencies(tnrx_app_${_variant}_translation tnrx_sample_executable)
    add_executable(vanteo_${_variant} "${CMAKE_SOURCE_DIR}/app/main.cpp")
    tnrx_link_guest_program(vanteo_${_variant} tnrx_app_${_variant}_translation)
  endforeach()

  # tnrx_add_sample_test(<name> SOURCES ...): an end-to-end test of the program over the
  # sample title (a feature's test names its own program), with the program and the dump
  # paths as TNRX_VANTEO, TNRX_SAMPLE_DUMP and TNRX_SAMPLE_WUA.
  function(tnrx_add_sample_test name)
    cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
    tnrx_add_test(${name} SOURCES ${S_SOURCES} LIBS tnrx_boot ${S_LIBS})
    target_compile_definitions(${name} PRIVATE
      "TNRX_VANTEO=\"$<TARGET_FILE:vanteo>\""
      "TNRX_VANTEO_SPIN=\"$<TARGET_FILE:vanteo_spin>\""
      "TNRX_VANTEO_BUSY_EXIT=\"$<TARGET_FILE:vanteo_busy_exit>\""
      "TNRX_SAMPLE_DUMP=\"${TNRX_SAMPLE_DUMP}\""
      "TNRX_SAMPLE_WUA=\"${TNRX_SAMPLE_WUA}\"")
    add_dependencies(${name} vanteo vanteo_spin vanteo_busy_exit tnrx_sample_dump)
  endfunction()
  tnrx_add_sample_test(app_end_to_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/end_to_end_test.cpp)
  tnrx_add_sample_test(app_install_write_faults_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/end_to_end/install_write_faults_test.cpp)
  tnrx_add_sample_test(app_program_entry_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry/program_entry_test.cpp)
  tnrx_link_guest_program(app_program_entry_test tnrx_fixture_translation)
  target_compile_definitions(app_program_entry_test PRIVATE "TNRX_SAMPLE_RPX=\"${TNRX_SAMPLE_RPX}\"")
endif()
