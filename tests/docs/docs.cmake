# The user's guide against the sources: it reads both from the source tree.
tnrx_add_test(docs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_test.cpp)
target_compile_definitions(docs_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
