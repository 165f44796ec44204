# The microcode assembler, disassembler and GFD writer: a library for tests and the sample
# title, and the command-line tool tnrx_latte_asm.
file(GLOB _tnrx_latte_asm CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/asm/*.cpp")
list(FILTER _tnrx_latte_asm EXCLUDE REGEX "latte_asm_main\\.cpp$")
add_library(tnrx_latte_asm STATIC ${_tnrx_latte_asm})
target_include_directories(tnrx_latte_asm PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(tnrx_latte_asm PUBLIC tnrx_latte)

add_executable(tnrx_latte_asm_tool "${CMAKE_CURRENT_LIST_DIR}/asm/latte_asm_main.cpp")
set_target_properties(tnrx_latte_asm_tool PROPERTIES OUTPUT_NAME tnrx_latte_asm)
target_link_libraries(tnrx_latte_asm_tool PRIVATE tnrx_latte_asm)
