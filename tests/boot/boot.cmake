tnrx_add_test(boot_app_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_paths_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_headless_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless_start_test.cpp
              LIBS tnrx_boot tnrx_latte_asm)
# config.ini, input.ini and mods.ini on a full, read-only or unusable data folder.
tnrx_add_test(boot_data_file_write_faults_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/data_file_write_faults_test.cpp
              LIBS tnrx_boot)
