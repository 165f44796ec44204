# Build conventions shared by every folder.

# Flags that guest code (translations, the sample title, test fixtures) is compiled with:
# exact IEEE arithmetic (no contraction into fused multiply-adds, no fast-math), byte
# pointers that may alias the context, and -O2 in every build type so that tail
# transfers become jumps.
add_library(tnrx_guest_flags INTERFACE)
target_compile_options(tnrx_guest_flags INTERFACE
  -O2 -ffp-contract=off -fno-fast-math -fno-strict-aliasing -fexceptions
  -funwind-tables -fasynchronous-unwind-tables)

# tnrx_folder_library(<name> [SUBFOLDERS <folder>...]): one static library from the
# folder's top-level *.cpp files and those of the named subfolders, includes rooted at the
# repository. Then every *.cmake fragment in the folder is
# included, so that each concern adds its own link libraries or extra targets.
function(tnrx_folder_library name)
  cmake_parse_arguments(L "" "" "SUBFOLDERS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(sub IN LISTS L_SUBFOLDERS)
    file(GLOB sub_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
    list(APPEND sources ${sub_sources})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
    target_link_libraries(${name} PUBLIC Threads::Threads)
  endif()
endfunction()

macro(tnrx_include_fragments)
  file(GLOB _tnrx_fragments CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cmake")
  list(SORT _tnrx_fragments)
  foreach(_frag IN LISTS _tnrx_fragments)
    include("${_frag}")
  endforeach()
endmacro()

# A whole-suite count of sanitizer reports sets these to go on after a report and to log
# each to a file (log_path), and leaves out the suppressions to see the driver's own.
set(TNRX_TSAN_OPTIONS "halt_on_error=1:exitcode=66:suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/tsan.supp"
    CACHE STRING "TSAN_OPTIONS of the tests")
set(TNRX_UBSAN_OPTIONS "halt_on_error=1:exitcode=66:print_stacktrace=1" CACHE STRING "UBSAN_OPTIONS of the tests")
set(TNRX_ASAN_OPTIONS "halt_on_error=1:exitcode=66" CACHE STRING "ASAN_OPTIONS of the tests")
set(TNRX_LSAN_OPTIONS "suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp"
    CACHE STRING "LSAN_OPTIONS of the tests (the leak check of the ASan build)")

# tnrx_keep_libraries_loaded(<target>): in an ASan build, the program keeps the libraries
# that other libraries close loaded until its leak check (see the source); once per target.
if(TNRX_ASAN)
  add_library(tnrx_keep_libraries_loaded OBJECT "${CMAKE_SOURCE_DIR}/tests/sanitizer/keep_libraries_loaded.cpp")
endif()
function(tnrx_keep_libraries_loaded target)
  get_target_property(done ${target} TNRX_KEEPS_LIBRARIES_LOADED)
  if(TNRX_ASAN AND NOT done)
    target_link_libraries(${target} PRIVATE tnrx_keep_libraries_loaded)
    set_target_properties(${target} PROPERTIES TNRX_KEEPS_LIBRARIES_LOADED ON)
  endif()
endfunction()

# Environment every test process runs in: Vulkan on lavapipe with the validation layer,
# caches in the build tree, no real audio device. In a sanitizer build a report ends the
# process at once with code 66: the program ends with _Exit, which would lose the
# sanitizer's own exit code, and the test of a child process sees the code.
set(TNRX_TEST_ENV
  "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
  "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation"
  "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache"
  "SDL_AUDIODRIVER=dummy"
  "TSAN_OPTIONS=${TNRX_TSAN_OPTIONS}"
  "UBSAN_OPTIONS=${TNRX_UBSAN_OPTIONS}"
  "ASAN_OPTIONS=${TNRX_ASAN_OPTIONS}"
  "LSAN_OPTIONS=${TNRX_LSAN_OPTIONS}")

# tnrx_add_test(<name> [THREAD_SANITIZER|UNDEFINED_SANITIZER] SOURCES ... LIBS ...): one
# GoogleTest program; each test is discovered by ctest and runs in its own process.
# THREAD_SANITIZER builds the program (and the sources compiled into it) with
# ThreadSanitizer and names its tests "tsan.<test>"; UNDEFINED_SANITIZER does the same with
# UndefinedBehaviorSanitizer (any report fails the test) and "ubsan.<test>", so they stand
# apart from the plain build of the same tests.
function(tnrx_add_test name)
  cmake_parse_arguments(T "THREAD_SANITIZER;UNDEFINED_SANITIZER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
  target_link_options(${name} PRIVATE -rdynamic)
  tnrx_keep_libraries_loaded(${name})
  if(TNRX_ASAN)
    # The address sanitizer's instrumentation makes GCC see the library's regex states as
    # maybe uninitialised where they are not (the plain build keeps the warning).
    target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
  endif()
  set(prefix "")
  if(T_THREAD_SANITIZER AND TNRX_ASAN)
    # ThreadSanitizer excludes AddressSanitizer: in the ASan build the program is built as
    # the whole tree is, and still runs its threads under it.
    set(prefix "tsan.")
  elseif(T_THREAD_SANITIZER)
    target_compile_options(${name} PRIVATE -fsanitize=thread)
    target_link_options(${name} PRIVATE -fsanitize=thread)
    set(prefix "tsan.")
  elseif(T_UNDEFINED_SANITIZER)
    target_compile_options(${name} PRIVATE -fsanitize=undefined -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=undefined)
    set(prefix "ubsan.")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}" TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  # The environment is set by a script ctest reads after the discovered tests: handed to
  # the discovery as a property, the list is split and every entry after the first lost.
  set(env_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${env_script}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${TNRX_TEST_ENV}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_script}")
endfunction()

# tnrx_add_bench(<name> SOURCES ... LIBS ...): one Google Benchmark program (not a test).
function(tnrx_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
