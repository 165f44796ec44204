tnrx_add_test(platform_vmem_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vmem_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_write_tracker_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/write_tracker_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_fault_dispatch_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_dispatch_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_misc_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_name_test.cpp ${CMAKE_CURRENT_LIST_DIR}/signal_safe_format_test.cpp ${CMAKE_CURRENT_LIST_DIR}/text_format_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/module_lookup_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_thread_sampler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_sampler_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_env_vars_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/env_vars_test.cpp ${CMAKE_CURRENT_LIST_DIR}/env_numbers_test.cpp
  LIBS tnrx_platform)
tnrx_add_test(platform_replace_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/replace_file_test.cpp ${CMAKE_CURRENT_LIST_DIR}/file_write_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/file_read_test.cpp
  LIBS tnrx_platform)
