# The Vulkan renderer's core: lifecycle, frame slots and GPU memory, image records, report.
file(GLOB _gfx_renderer_core CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/core/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_core})
