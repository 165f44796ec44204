# The user's guide against the sources: it reads both from the source tree.
tnrx_add_test(docs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_test.cpp LIBS tnrx_platform)
target_compile_definitions(docs_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
# The value rules of the pages, through the program's own readers.
tnrx_add_test(docs_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_values_test.cpp LIBS tnrx_boot tnrx_input)
target_compile_definitions(docs_values_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
