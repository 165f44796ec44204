# The mods page: quest packs in the launcher and the Quests page.
file(GLOB _boot_launcher_mods_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/launcher/mods/*.cpp")
target_sources(tnrx_boot PRIVATE ${_boot_launcher_mods_sources})
target_link_libraries(tnrx_boot PUBLIC tnrx_quests tnrx_os tnrx_runtime)
