# The system modules: configuration and accounts, dynamic loading, offline stubs, and
# IM, IPC pools and alarms. They reach guest code through thunks, so the coreinit
# fixture translation gives them their tables.
foreach(_test system_config dynload offline_stubs alarm)
  tnrx_add_test(${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp
    LIBS tnrx_os tnrx_fixture_coreinit1)
endforeach()
