# The settings window: its frame, the Display and Picture pages, the controls page with
# the hint bar, and the Game, Startup and Session pages.
file(GLOB _boot_launcher_settings_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/launcher/settings/*.cpp")
target_sources(tnrx_boot PRIVATE ${_boot_launcher_settings_sources})
