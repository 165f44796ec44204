# The shader preparation job runs the shader-cache builder.
target_link_libraries(tnrx_boot PUBLIC tnrx_latte)
