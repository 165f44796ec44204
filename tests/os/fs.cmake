# The guest file system, its save data and process UI handlers.
set(_tnrx_fs_test_libs tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(fs_files_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_files_test.cpp
  LIBS ${_tnrx_fs_test_libs})
tnrx_add_test(fs_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_paths_test.cpp
  LIBS ${_tnrx_fs_test_libs})
tnrx_add_test(fs_save_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_save_test.cpp
  LIBS ${_tnrx_fs_test_libs})
tnrx_add_test(fs_traversal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_traversal_test.cpp
  LIBS ${_tnrx_fs_test_libs})
tnrx_add_test(fs_save_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_save_crash_test.cpp
  LIBS ${_tnrx_fs_test_libs})

# The sample title's files feature, end to end.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(fs_sample_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_sample_test.cpp)
endif()

# ThreadSanitizer build of the tests with threads (a file closed during a read, two
# threads saving at once): the handlers are compiled into the program with the sanitizer,
# and so is the title file system below them. Left plain, its reference counts (the host
# name cache's shared listings) are invisible to the sanitizer, which then reports the
# intercepted free of a listing as racing another thread's earlier read of it.
file(GLOB _tnrx_os_fs_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/os/fs/*.cpp")
file(GLOB _tnrx_title_fs_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fs/*.cpp")
tnrx_add_test(fs_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/fs_tsan_test.cpp ${_tnrx_os_fs_sources} ${_tnrx_title_fs_sources}
          ${CMAKE_SOURCE_DIR}/os/thread/guest_thread_end.cpp ${CMAKE_SOURCE_DIR}/os/thread/guest_thread_host.cpp
          ${CMAKE_SOURCE_DIR}/os/common/hle_trivial.cpp ${CMAKE_SOURCE_DIR}/os/common/guest_printf.cpp
  LIBS tnrx_runtime tnrx_fs tnrx_fixture_coreinit1)

# Failed write-backs and the temporaries of interrupted ones.
tnrx_add_test(fs_save_write_back_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/save_write_back_test.cpp
  LIBS tnrx_os)

# Saves on a full, read-only or unusable save folder, through the guest's calls.
tnrx_add_test(fs_save_write_faults_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fs/save_write_faults_test.cpp
  LIBS ${_tnrx_fs_test_libs})
