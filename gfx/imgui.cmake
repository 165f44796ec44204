# Vanteo's own renderer of the GUI library's draw data (pictures bound per draw command,
# drawing inside dynamic rendering or an emulated render pass). Its two shaders are
# compiled to SPIR-V headers at build time.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::TNRX_IMGUI)
  pkg_check_modules(TNRX_IMGUI REQUIRED IMPORTED_TARGET GLOBAL imgui)
endif()
find_program(TNRX_GLSLANG_VALIDATOR glslangValidator REQUIRED)
set(_gfx_imgui_generated "${CMAKE_BINARY_DIR}/generated/gfx/imgui")
file(MAKE_DIRECTORY "${_gfx_imgui_generated}")
set(_gfx_imgui_shader_headers)
foreach(_stage vert frag)
  set(_out "${_gfx_imgui_generated}/imgui_${_stage}_spv.h")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${TNRX_GLSLANG_VALIDATOR} -V --quiet --vn imgui_${_stage}_spv -o "${_out}"
            "${CMAKE_CURRENT_LIST_DIR}/imgui/imgui.${_stage}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/imgui/imgui.${_stage}" VERBATIM)
  list(APPEND _gfx_imgui_shader_headers "${_out}")
endforeach()
file(GLOB _gfx_imgui_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/imgui/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_imgui_sources} ${_gfx_imgui_shader_headers})
target_link_libraries(tnrx_gfx PUBLIC PkgConfig::TNRX_IMGUI)
