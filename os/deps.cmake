# The OS emulation runs on the runtime core (guest memory, registry, calls, HLE state).
if(TARGET tnrx_runtime)
  target_link_libraries(tnrx_os PUBLIC tnrx_runtime)
endif()
