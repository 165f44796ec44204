tnrx_add_test(tnrx_latte_asm_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/asm/asm_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/asm/shader_source_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gfd/gfd_fixtures.cpp
  LIBS tnrx_latte tnrx_latte_asm)
target_compile_definitions(tnrx_latte_asm_test PRIVATE
  TNRX_LATTE_ASM="$<TARGET_FILE:tnrx_latte_asm_tool>")
add_dependencies(tnrx_latte_asm_test tnrx_latte_asm_tool)
