# The guest file system and save data (os/fs/): the FS, nn_save and proc_ui handlers over
# the title file system.
file(GLOB _tnrx_os_fs_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/fs/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_os_fs_sources})
target_link_libraries(tnrx_os PUBLIC tnrx_fs)
