file(GLOB _tnrx_input_devices CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/devices/*.cpp")
target_sources(tnrx_input PRIVATE ${_tnrx_input_devices})
