tnrx_add_test(tnrx_latte_gfd_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfd/gfd_parse_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gfd/shader_key_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/gfd/gfd_fixtures.cpp
  LIBS tnrx_latte tnrx_latte_asm)
