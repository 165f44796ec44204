tnrx_add_test(tnrx_latte_decode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/decode/decode_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/decode/decode_errors_test.cpp
  LIBS tnrx_latte tnrx_latte_asm)
