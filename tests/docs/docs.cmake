# The user's guide against the sources: it reads both from the source tree.
tnrx_add_test(docs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_test.cpp LIBS tnrx_platform)
target_compile_definitions(docs_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\""
  "VANTEO_BINARY_DIR=\"${CMAKE_BINARY_DIR}\"")
# Where the build puts the programs the pages call, for their examples.
set(_docs_programs)
foreach(_program vanteo tnrx_wua_pack tnrx_latte_asm_tool tnrx_surface_layout)
  if(TARGET ${_program})
    list(APPEND _docs_programs "$<TARGET_FILE:${_program}>")
  endif()
endforeach()
list(JOIN _docs_programs "|" _docs_programs)
target_compile_definitions(docs_test PRIVATE "VANTEO_PROGRAM_PLACES=\"${_docs_programs}\"")
# The value rules of the pages, through the program's own readers.
tnrx_add_test(docs_values_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_values_test.cpp LIBS tnrx_boot tnrx_input)
target_compile_definitions(docs_values_test PRIVATE "VANTEO_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
