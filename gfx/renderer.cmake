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
