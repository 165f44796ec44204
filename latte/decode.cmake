# The Latte microcode decoder and its opcode tables.
file(GLOB _tnrx_latte_decode CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/decode/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_decode})
