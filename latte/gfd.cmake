# GFD shader files, shader keys and varying semantics.
file(GLOB _tnrx_latte_gfd CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/gfd/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_gfd})
