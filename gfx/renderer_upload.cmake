# Texture upload from tiled guest memory.
file(GLOB _gfx_renderer_upload CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/upload/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_upload})
