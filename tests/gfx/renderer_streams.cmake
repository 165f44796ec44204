# The renderer's vertex and index conversion, primitive expansion and content hash, on a
# 4 GiB guest space with a guard page and a placement fake.
foreach(_test renderer_vertex_format renderer_vertex_streams renderer_index_conversion)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/renderer/${_test}_test.cpp LIBS tnrx_gfx)
endforeach()
