tnrx_add_test(tnrx_latte_gfd_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfd_parse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shader_key_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gfd_fixtures.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/decode_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/decode_errors_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_asm_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/asm_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shader_source_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gfd_fixtures.cpp
  LIBS tnrx_latte tnrx_latte_asm)
target_compile_definitions(tnrx_latte_asm_test PRIVATE
  TNRX_LATTE_ASM="$<TARGET_FILE:tnrx_latte_asm_tool>")
add_dependencies(tnrx_latte_asm_test tnrx_latte_asm_tool)

tnrx_add_test(tnrx_latte_compile_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/glsl_compile_test.cpp
  LIBS tnrx_latte)

tnrx_add_test(tnrx_latte_content_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/content_reader_test.cpp
  LIBS tnrx_latte tnrx_fs)

tnrx_add_test(tnrx_latte_translate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/translate_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/translate_limits_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

find_package(Vulkan REQUIRED)
tnrx_add_test(tnrx_latte_translate_vulkan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate_vulkan_test.cpp
  LIBS tnrx_latte tnrx_latte_asm Vulkan::Vulkan)

tnrx_add_test(tnrx_latte_shader_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shader_cache_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_shader_cache_build_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shader_cache_build_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

tnrx_add_test(tnrx_latte_worker_threads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_threads_test.cpp
  LIBS tnrx_latte)
