# Vertex stream and index conversion, primitive expansion, the content hash.
file(GLOB _gfx_renderer_streams_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/streams/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_streams_sources})
