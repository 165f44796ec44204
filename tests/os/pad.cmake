# vpad and padscore, and the software keyboard and error viewer: handlers called on the
# coreinit fixture's guest memory; pad callbacks and the keyboard's receiver run through
# thunks, so the fixture translation gives them their tables.
foreach(_test pad swkbd)
  tnrx_add_test(${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}/${_test}_test.cpp
    LIBS tnrx_os tnrx_fixture_coreinit1)
endforeach()

# Pad reads and keyboard calls from several guest threads at once, also under
# ThreadSanitizer (the pad, keyboard and input sources compiled into the program).
tnrx_add_test(pad_concurrency_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pad/pad_concurrency_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
file(GLOB _tnrx_pad_tsan_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/os/pad/*.cpp"
     "${CMAKE_SOURCE_DIR}/os/swkbd/*.cpp" "${CMAKE_SOURCE_DIR}/input/*.cpp" "${CMAKE_SOURCE_DIR}/input/*/*.cpp")
pkg_check_modules(TNRX_PAD_TEST_SDL2 REQUIRED sdl2)
tnrx_add_test(pad_concurrency_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pad/pad_concurrency_test.cpp ${_tnrx_pad_tsan_sources}
          ${CMAKE_SOURCE_DIR}/os/common/hle_trivial.cpp ${CMAKE_SOURCE_DIR}/os/system/module_export.cpp
          ${CMAKE_SOURCE_DIR}/os/thread/guest_thread_host.cpp
  LIBS tnrx_runtime tnrx_fixture_coreinit1 ${TNRX_PAD_TEST_SDL2_LINK_LIBRARIES})
target_include_directories(pad_concurrency_tsan_test PRIVATE ${TNRX_PAD_TEST_SDL2_INCLUDE_DIRS})
