tnrx_add_test(boot_app_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_paths_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_settings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp LIBS tnrx_boot)
tnrx_add_test(boot_headless_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/headless_start_test.cpp
              LIBS tnrx_boot tnrx_latte_asm)
