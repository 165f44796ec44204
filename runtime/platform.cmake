# Guest memory, thread names and fault dispatch come from the platform layer.
target_link_libraries(tnrx_runtime PUBLIC tnrx_platform)
