file(GLOB _tnrx_input_pad CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/pad/*.cpp")
target_sources(tnrx_input PRIVATE ${_tnrx_input_pad})
