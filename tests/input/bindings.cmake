tnrx_add_test(input_bindings_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bindings/bindings_test.cpp LIBS tnrx_input)
tnrx_add_test(input_ini_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bindings/input_ini_test.cpp LIBS tnrx_input)
