# The game patches' message sink, with a launcher in a window on lavapipe.
tnrx_add_test(app_launcher_message_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/registrations/launcher_message_test.cpp LIBS tnrx_app)
