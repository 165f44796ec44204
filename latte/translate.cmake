# The Latte-to-GLSL translator: driver and interface, control flow, ALU groups and
# expressions, texture and vertex fetches.
file(GLOB _tnrx_latte_translate CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/translate/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_translate})
