# Reading the executable: the section reader, the module loader and the RPX writer that
# makes their fixtures.
tnrx_add_test(elf_reader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/elf_reader_test.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
tnrx_add_test(rpl_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/rpl_loader_test.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
tnrx_add_test(rpx_writer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/writers/rpx_writer_test.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
# The sample title's build tool, run on a disk that refuses its executable.
if(TARGET tnrx_sample_rpx)
  target_compile_definitions(rpx_writer_test PRIVATE
    "TNRX_SAMPLE_RPX_TOOL=\"$<TARGET_FILE:tnrx_sample_rpx>\""
    "TNRX_SAMPLE_SHADERS=\"${CMAKE_SOURCE_DIR}/sample/shaders/sample.shaders\"")
  add_dependencies(rpx_writer_test tnrx_sample_rpx)
endif()
tnrx_add_test(guest_placement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/guest_placement_test.cpp
  LIBS tnrx_runtime tnrx_rpx_writer)
tnrx_add_test(write_progress_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/write_progress_test.cpp
  LIBS tnrx_runtime)
# ThreadSanitizer build: the count and its wait are compiled into the program with it.
tnrx_add_test(write_progress_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader/write_progress_test.cpp ${CMAKE_SOURCE_DIR}/runtime/loader/write_progress.cpp)
