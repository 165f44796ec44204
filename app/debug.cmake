# The debugging aids (profiler, read and write watch, memory peek, import trace) in app/debug/.
file(GLOB _app_debug_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/debug/*.cpp")
target_sources(tnrx_app PRIVATE ${_app_debug_sources})
