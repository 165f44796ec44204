tnrx_add_test(tnrx_fs_wua_writer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers/wua_writer_test.cpp
  LIBS tnrx_fs tnrx_wua_writer tnrx_fs_fixtures)
target_compile_definitions(tnrx_fs_wua_writer_test PRIVATE
  TNRX_WUA_PACK="$<TARGET_FILE:tnrx_wua_pack>")
add_dependencies(tnrx_fs_wua_writer_test tnrx_wua_pack)
