# The import stubs' header is generated from the import list at build time; every
# object of tnrx_runtime (and of anything linking it) waits for it.
set(TNRX_IMPORT_STUBS_HEADER "${CMAKE_BINARY_DIR}/generated/runtime/import_stub_decls.h")
add_custom_command(
  OUTPUT "${TNRX_IMPORT_STUBS_HEADER}"
  COMMAND python3 "${CMAKE_CURRENT_SOURCE_DIR}/calls/import_stubs.py"
          "${CMAKE_CURRENT_SOURCE_DIR}/calls/import_stubs.txt" "${TNRX_IMPORT_STUBS_HEADER}"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/calls/import_stubs.py" "${CMAKE_CURRENT_SOURCE_DIR}/calls/import_stubs.txt"
  COMMENT "Generating the import stubs' header"
  VERBATIM)
add_custom_target(tnrx_import_stubs_header DEPENDS "${TNRX_IMPORT_STUBS_HEADER}")
if(TARGET tnrx_runtime)
  target_sources(tnrx_runtime PRIVATE "${TNRX_IMPORT_STUBS_HEADER}")
  add_dependencies(tnrx_runtime tnrx_import_stubs_header)
endif()
