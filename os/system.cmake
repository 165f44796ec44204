# The system modules (configuration, accounts, dynamic loading, offline stubs, IM, IPC
# pools and alarms) live in os/system/.
file(GLOB _tnrx_os_system CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/system/*.cpp")
target_sources(tnrx_os PRIVATE ${_tnrx_os_system})
