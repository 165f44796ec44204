# The system modules: configuration and accounts, dynamic loading, offline stubs, and
# IM, IPC pools and alarms. They reach guest code through thunks, so the coreinit
# fixture translation gives them their tables.
foreach(_test system_config dynload offline_stubs alarm)
  tnrx_add_test(${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/system/${_test}_test.cpp
    LIBS tnrx_os tnrx_fixture_coreinit1)
endforeach()

# ThreadSanitizer build of the alarm tests: the alarm, pool and guest-thread sources are
# compiled into the program with the sanitizer (handlers run on the alarm thread while
# guest threads arm and cancel).
file(GLOB _tnrx_alarm_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/os/thread/guest_thread*.cpp")
tnrx_add_test(alarm_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system/alarm_test.cpp ${_tnrx_alarm_sources}
          ${CMAKE_SOURCE_DIR}/os/system/guest_alarm.cpp ${CMAKE_SOURCE_DIR}/os/system/ipc_buf_pool.cpp
          ${CMAKE_SOURCE_DIR}/os/system/coreinit_im_alarm.cpp ${CMAKE_SOURCE_DIR}/os/common/hle_trivial.cpp
  LIBS tnrx_runtime tnrx_fixture_coreinit1)
