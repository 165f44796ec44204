# Texture packs and dumps: the pack index, the DDS reader and writer, the texture CRC and
# the switches and counters the renderer keeps.
file(GLOB _gfx_renderer_packs_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/packs/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_packs_sources})
