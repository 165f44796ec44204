# The launcher: its states and pages, the GUI frame, the title screen and status line.
file(GLOB _boot_launcher_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/launcher/*.cpp")
target_sources(tnrx_boot PRIVATE ${_boot_launcher_sources})
target_link_libraries(tnrx_boot PUBLIC tnrx_input)
# The build id shown in the launcher: the checkout's short revision at configure time.
execute_process(COMMAND git -C "${CMAKE_SOURCE_DIR}" describe --always --dirty=-dirty
                OUTPUT_VARIABLE _boot_build_id OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _boot_build_id_rc ERROR_QUIET)
if(NOT _boot_build_id_rc EQUAL 0 OR _boot_build_id STREQUAL "")
  set(_boot_build_id "local")
endif()
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/launcher/status_line.cpp" PROPERTIES
  COMPILE_DEFINITIONS "TNRX_BUILD_ID=\"${_boot_build_id}\"")
