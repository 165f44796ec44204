# The renderer: its interface (renderer/renderer.h) and the Vulkan renderer, one folder per
# concern:
#   core            lifecycle, frame slots and GPU memory, image records
#   targets         render targets, surface formats, surface operations and read-backs
#   upload          texture upload from tiled guest memory
#   shaders         translated-shader lookup: keys from guest memory, cached modules
#   streams         vertex stream and index conversion, primitive expansion, content hash
#   pipelines       pipeline keys and their byte form, tables, layouts, creation, effect family
#   draw            draw translation with texture and sampler binding
#   compose         frame composition, effect passes, scene effects, prewarm and cache saving
#   effects         what needs no GPU: scene-end decision, inset, vignette, effect settings, GLSL
#   packs           texture packs and dumps: pack index, DDS reader and writer, texture CRC
#   pipeline_files  pipelines.bin and pipeline_cache.bin, the prewarm's worker threads
#   report          the statistics report and the draw-dump text
file(GLOB_RECURSE _gfx_renderer_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/renderer/*.cpp")
target_sources(tnrx_gfx PRIVATE ${_gfx_renderer_sources})
target_link_libraries(tnrx_gfx PUBLIC tnrx_latte)

# The effect shaders are compiled to SPIR-V when Vanteo is built, by the same compiler calls a
# start would make, so that no start spends time in the GLSL compiler.
add_executable(tnrx_make_effect_spirv "${CMAKE_CURRENT_LIST_DIR}/tools/make_effect_spirv.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/renderer/effects/effect_shaders.cpp")
target_include_directories(tnrx_make_effect_spirv PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(tnrx_make_effect_spirv PRIVATE tnrx_latte)
set(_gfx_effect_spirv "${CMAKE_BINARY_DIR}/generated/gfx/renderer/effect_spirv.cpp")
add_custom_command(OUTPUT "${_gfx_effect_spirv}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/gfx/renderer"
  COMMAND tnrx_make_effect_spirv "${_gfx_effect_spirv}"
  DEPENDS tnrx_make_effect_spirv VERBATIM)
target_sources(tnrx_gfx PRIVATE "${_gfx_effect_spirv}")
