# The software keyboard (over the input layer's text entry) and the error viewer, in
# os/swkbd/.
file(GLOB _tnrx_os_swkbd CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/swkbd/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_os_swkbd})
target_link_libraries(tnrx_os PUBLIC tnrx_input)
