# The Vulkan helpers, on lavapipe with the validation layer (TNRX_TEST_ENV).
foreach(_test vk_compat vk_objects)
  tnrx_add_test(gfx_${_test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/vulkan/${_test}_test.cpp LIBS tnrx_gfx)
  target_compile_options(gfx_${_test}_test PRIVATE -Wno-missing-field-initializers)
endforeach()
