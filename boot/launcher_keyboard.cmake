# The on-screen keyboard over the game's text entry.
file(GLOB _boot_launcher_keyboard_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/launcher/keyboard/*.cpp")
target_sources(tnrx_boot PRIVATE ${_boot_launcher_keyboard_sources})
