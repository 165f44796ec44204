# The launcher's shared GUI pieces: palette, fonts, interface sounds, pictures, toasts,
# keys, the file dialog's path queue, settings rows and sections.
file(GLOB _boot_ui_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/ui/*.cpp")
target_sources(tnrx_boot PRIVATE ${_boot_ui_sources})
if(NOT TARGET PkgConfig::TNRX_STB)
  pkg_check_modules(TNRX_STB REQUIRED IMPORTED_TARGET GLOBAL stb)
endif()
if(NOT TARGET PkgConfig::TNRX_WEBP)
  pkg_check_modules(TNRX_WEBP REQUIRED IMPORTED_TARGET GLOBAL libwebp)
endif()
target_link_libraries(tnrx_boot PUBLIC tnrx_gfx PRIVATE PkgConfig::TNRX_STB PkgConfig::TNRX_WEBP)
