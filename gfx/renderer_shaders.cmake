# Translated-shader lookup: shader keys from guest memory, cached modules and descriptions.
file(GLOB _gfx_renderer_shaders CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/shaders/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_shaders})
target_link_libraries(tnrx_gfx PUBLIC tnrx_latte)
