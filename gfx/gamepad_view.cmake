# The GamePad view mode that F3 cycles (GX2 emulation state the presenter drives).
file(GLOB _gfx_gx2_view_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/gx2/gamepad_view.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_gx2_view_sources})
