file(GLOB _tnrx_input_bindings CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/bindings/*.cpp")
target_sources(tnrx_input PRIVATE ${_tnrx_input_bindings})
