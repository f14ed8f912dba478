# Helpers that keep every module's build file to a few lines.

set(ARDENTIX_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)
option(ARDENTIX_UNITY_TESTS "Compile each test executable in batches of its sources (faster clean builds)" OFF)

function(ardentix_warnings target)
  if(ARDENTIX_WARNINGS)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)
  endif()
endfunction()

# ardentix_library(NAME [DEPS targets...]): one static library of every .cpp in the calling folder (recursively).
function(ardentix_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    # A module folder without sources yet: an interface library keeps dependents configurable.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARDENTIX_SRC_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${ARDENTIX_SRC_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ardentix_warnings(${name})
endfunction()

# ardentix_test(NAME [SOURCES files...] DEPS targets... [SEPARATE files...]): a GoogleTest executable
# registered with ctest. SEPARATE names sources whose file-local helpers clash with another source's,
# so that the batched build (ARDENTIX_UNITY_TESTS) compiles them on their own.
function(ardentix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SEPARATE" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # A clean build (CI) compiles a test folder in a few large files: the GoogleTest, engine and JSON
  # templates are then instantiated once per batch instead of once per file. A source that cannot
  # share its file with others is named in SEPARATE.
  if(ARDENTIX_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batched source is an included file to gcc, which then warns about every fixture in an
    # anonymous namespace; that warning is meant for headers.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    if(ARG_SEPARATE)
      set_source_files_properties(${ARG_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ardentix_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  ardentix_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# ardentix_bench(NAME SOURCES files... DEPS targets...): a Google Benchmark executable.
function(ardentix_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  # support/GlobalNew.h for benchmarks that count allocations
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  ardentix_warnings(${name})
endfunction()

# Compute-heavy code that the tests run many times (demo content generation, texture compression):
# optimised in the debug and sanitizer builds as well.
function(ardentix_optimised name)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O1>)
endfunction()
