# `cmake --install <build> --prefix <prefix>`: the program and the tools into <prefix>/bin,
# the user's guide into <prefix>/share/doc/vanteo. The program needs nothing else beside
# it at run time: its data folder follows the usual rules from wherever it is installed
# (portable.txt beside it, else the user's data folder).
include(GNUInstallDirs)
foreach(_installed vanteo tnrx_wua_pack tnrx_latte_asm_tool tnrx_surface_layout)
  if(TARGET ${_installed})
    install(TARGETS ${_installed} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  endif()
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" FILES_MATCHING PATTERN "*.md")
