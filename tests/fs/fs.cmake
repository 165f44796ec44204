add_library(tnrx_fs_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/fs_fixtures.cpp)
target_include_directories(tnrx_fs_fixtures PUBLIC "${CMAKE_SOURCE_DIR}")

tnrx_add_test(tnrx_fs_host_tree_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_tree_test.cpp
  LIBS tnrx_fs tnrx_fs_fixtures)

tnrx_add_test(tnrx_fs_wua_archive_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wua_archive_open_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wua_archive_read_test.cpp
  LIBS tnrx_fs tnrx_wua_writer tnrx_fs_fixtures)

# The block reads under ThreadSanitizer: the reader's sources are
# compiled into the program.
file(GLOB _tnrx_fs_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/fs/*.cpp")
tnrx_add_test(tnrx_fs_wua_archive_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wua_archive_read_test.cpp ${_tnrx_fs_sources}
  LIBS tnrx_wua_writer tnrx_fs_fixtures zstd::libzstd_shared OpenSSL::Crypto)

# Replaces pread for the whole program to inject host read failures.
tnrx_add_test(tnrx_fs_io_failure_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_failure_test.cpp
  LIBS tnrx_fs tnrx_wua_writer tnrx_fs_fixtures)

tnrx_add_test(tnrx_fs_overlay_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlay_fs_test.cpp
  LIBS tnrx_fs tnrx_wua_writer tnrx_fs_fixtures)

tnrx_add_test(tnrx_fs_dump_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dump_validation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dump_scan_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/title_info_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dump_fixtures.cpp
  LIBS tnrx_fs tnrx_wua_writer tnrx_fs_fixtures)
