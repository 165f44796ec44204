tnrx_add_test(app_validation_report_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/entry/validation_report_test.cpp LIBS tnrx_app)
