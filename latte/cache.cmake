# The shader-cache builder: the game's GFD shaders translated and compiled into the cache.
file(GLOB _tnrx_latte_cache CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/cache/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_cache})
target_link_libraries(tnrx_latte PUBLIC tnrx_platform)  # the writer's temporaries
