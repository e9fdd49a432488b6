# Build helpers shared by every directory.

# kt_glob(VAR DIR...): the C++ sources of the given directories (not recursive),
# so that adding a file needs no edit of a CMakeLists.txt.
function(kt_glob var)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# kt_shared_library(NAME MAP SOURCES...): a deliverable shared library that
# keeps its own copy of the runtime: nothing leaves it but what its version
# script names.
function(kt_shared_library name map)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${map}
    -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
endfunction()

# kt_test(NAME SOURCES... [LIBS ...] [PREFIX text] [NO_PCH] [NO_UNITY]): a
# GoogleTest executable registered with CTest, each test's name after the
# prefix; its tests run from the output directory so modules load beside it.
#
# A new test program needs nothing but this call (a new test directory only
# its CMakeLists.txt, a new file only its place in the list or directory),
# and it builds as cheaply as the others:
# - everything under tests/ compiles with KT_TEST_OPTIMIZE in optimised
#   builds (tests/CMakeLists.txt); the libraries under test keep the build
#   type's flags, so the tests run the code paths that ship;
# - it reuses one precompiled header of GoogleTest, gmock and the standard
#   library (tests/support/kttestpch.h).  NO_PCH for a program whose compile
#   flags differ from the other programs' (the header holds only for the
#   flags it was made with);
# - its sources compile in unity batches of KT_UNITY_BATCH files.  The rule
#   that comes with it: within one test program, names local to a file
#   (anonymous namespace, static, macros) differ from file to file.  A
#   program that cannot keep to it says NO_UNITY; one file stays out with
#   set_source_files_properties(F PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
function(kt_test name)
  cmake_parse_arguments(T "NO_PCH;NO_UNITY" "PREFIX" "LIBS" ${ARGN})
  set(prefix)
  if(T_PREFIX)
    set(prefix TEST_PREFIX ${T_PREFIX})
  endif()
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE kttestsupport ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM kttestpch)
  endif()
  if(KT_UNITY AND NOT T_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KT_UNITY_BATCH})
    # A fixture in a file's anonymous namespace is sound in a batch too.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} ${prefix} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "KT_BIN_DIR=${KT_BIN_DIR}" DISCOVERY_TIMEOUT 60)
endfunction()

# kt_static_library(NAME SOURCES...): a PIC static library; while a directory
# has no sources yet it is an interface library carrying the same usage.
function(kt_static_library name)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# kt_python_loads_ktbtrv(TARGET): the test runs Python scripts that load
# libktbtrv.so.  Under the sanitizers their runtime must come first in
# Python, and the C++ runtime with it so exceptions find their way: the
# test gets both paths as KT_ASAN_RUNTIME for LD_PRELOAD.
function(kt_python_loads_ktbtrv target)
  if(KT_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
                    OUTPUT_VARIABLE stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    target_compile_definitions(${target} PRIVATE KT_ASAN_RUNTIME="${asan} ${stdcxx}")
  endif()
endfunction()
