# The scene effects on the sample title's scene: each effect alone against a CPU reference
# computed from the plain frame and the scene's planes.
if(COMMAND tnrx_add_sample_test)
  tnrx_add_sample_test(app_sample_scene_effects_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sample/sample_scene_effects_test.cpp)
endif()
