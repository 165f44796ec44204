# The content reader over the title file system, which the shader-cache builder reads.
file(GLOB _tnrx_latte_content CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/content/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_content})
target_link_libraries(tnrx_latte PUBLIC tnrx_fs)
