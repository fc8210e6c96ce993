# Build helpers shared by every subsystem.
#
#   tm_add_library(<name> [DEPS <targets>...])
#       A static library from the *.cpp files of the current folder.
#   tm_add_tests(<label> [DEPS <targets>...])
#       One GoogleTest program from tests/*.cpp, registered with CTest under <label>.
#   tm_add_benchmark(<name> <source> [DEPS <targets>...])
#       One Google Benchmark program.

set(TM_WARNINGS -Wall -Wextra)

function(tm_apply_options target)
  target_compile_options(${target} PRIVATE ${TM_WARNINGS})
  if(TM_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(tm_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tm_apply_options(${name})
endfunction()

function(tm_add_tests label)
  if(NOT TM_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(program ${label}_tests)
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${ARG_DEPS} tm_testing GTest::gtest GTest::gmock)
  target_compile_definitions(${program} PRIVATE
    TM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  tm_apply_options(${program})
  gtest_discover_tests(${program}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label})
endfunction()

function(tm_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  tm_apply_options(${name})
  set_property(GLOBAL APPEND PROPERTY TM_BENCHMARKS ${name})
endfunction()
