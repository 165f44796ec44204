tnrx_add_test(tnrx_latte_translate_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate/translate_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/translate/translate_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/translate/translate_limits_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)

find_package(Vulkan REQUIRED)
tnrx_add_test(tnrx_latte_translate_vulkan_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/translate/translate_vulkan_test.cpp
  LIBS tnrx_latte tnrx_latte_asm Vulkan::Vulkan)
