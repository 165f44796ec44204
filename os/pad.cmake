# vpad and padscore over the input layer's pad snapshot, in os/pad/.
file(GLOB _tnrx_os_pad CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/pad/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_os_pad})
# The input folder is configured after os/; the target is resolved at generation.
target_link_libraries(tnrx_os PUBLIC tnrx_input)
