# GLSL to SPIR-V through glslang's C++ interface, optimised with SPIRV-Tools.
# glslang's exported targets need Threads::Threads to exist first.
find_package(Threads REQUIRED)
find_package(glslang CONFIG REQUIRED)
find_package(SPIRV-Tools-opt CONFIG REQUIRED)
file(GLOB _tnrx_latte_compile CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/compile/*.cpp")
target_sources(tnrx_latte PRIVATE ${_tnrx_latte_compile})
target_link_libraries(tnrx_latte PRIVATE glslang::glslang glslang::SPIRV
  glslang::glslang-default-resource-limits SPIRV-Tools-opt)
