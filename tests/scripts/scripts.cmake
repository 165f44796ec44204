# The soak run's check over made-up run outputs: it reads the script from the source tree.
tnrx_add_test(scripts_soak_check_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak_check_test.cpp)
target_compile_definitions(scripts_soak_check_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")

# The format check over small trees of its own: it copies the script from the source tree.
tnrx_add_test(scripts_check_format_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_format_test.cpp)
target_compile_definitions(scripts_check_format_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
