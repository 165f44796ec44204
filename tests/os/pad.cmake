# vpad and padscore, and the software keyboard and error viewer: handlers called on the
# coreinit fixture's guest memory; pad callbacks and the keyboard's receiver run through
# thunks, so the fixture translation gives them their tables.
foreach(_test pad swkbd)
  tnrx_add_test(${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_test}_test.cpp
    LIBS tnrx_os tnrx_fixture_coreinit1)
endforeach()
