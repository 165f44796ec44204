tnrx_add_test(ax_voice_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/ax_voice_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(ax_mix_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/ax_mix_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)
tnrx_add_test(ax_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/ax_output_test.cpp
  LIBS tnrx_os tnrx_fixture_coreinit1)

# ThreadSanitizer build: the audio sources, the guest-code catchers and the thread-name
# registry they use are compiled into the program with the sanitizer; guest memory, registry and calls come
# from the runtime.
file(GLOB _tnrx_audio_tsan_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/os/audio/*.cpp"
     "${CMAKE_SOURCE_DIR}/os/thread/guest_thread*.cpp")
tnrx_add_test(ax_output_tsan_test THREAD_SANITIZER
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio/ax_output_test.cpp ${_tnrx_audio_tsan_sources}
          ${CMAKE_SOURCE_DIR}/os/common/hle_trivial.cpp ${CMAKE_SOURCE_DIR}/platform/thread_name.cpp
  LIBS tnrx_runtime tnrx_fixture_coreinit1 PkgConfig::TNRX_SDL2)
