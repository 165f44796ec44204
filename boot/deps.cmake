target_link_libraries(tnrx_boot PUBLIC tnrx_fs)
