# Tests of the per-instruction helpers of translated code (header-only; built with the flags
# of guest code).
tnrx_add_test(ops_memory_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_memory_test.cpp
  LIBS tnrx_guest_flags)
tnrx_add_test(ops_cr_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_cr_test.cpp
  LIBS tnrx_guest_flags)
tnrx_add_test(ops_int_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_int_test.cpp
  LIBS tnrx_guest_flags)
tnrx_add_test(ops_fp_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_fp_test.cpp
  LIBS tnrx_guest_flags)
# FMA instructions are available to this program, so that a contraction would show.
tnrx_add_test(ops_fp_contract_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_fp_contract_test.cpp
  LIBS tnrx_guest_flags)
target_compile_options(ops_fp_contract_test PRIVATE -mfma)
tnrx_add_test(ops_fpr_halves_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_fpr_halves_test.cpp
  LIBS tnrx_guest_flags)
tnrx_add_test(ops_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_frame_test.cpp
  LIBS tnrx_guest_flags)
# Header-only code only, so this one program can run under ThreadSanitizer on its own.
tnrx_add_test(ops_atomic_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ops/ops_atomic_test.cpp
  LIBS tnrx_guest_flags)
