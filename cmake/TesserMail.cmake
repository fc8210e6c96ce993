# Build helpers shared by every subsystem.
#
#   tm_add_library(<name> [DEPS <targets>...])
#       A static library from the *.cpp files of the current folder.
#   tm_add_tests(<label> [DEPS <targets>...])
#       One GoogleTest program from tests/*.cpp, registered with CTest under <label>.
#   tm_add_benchmark(<name> <source> [DEPS <targets>...])
#       One Google Benchmark program.
#   tm_add_shots(<name> <source> [DEPS <targets>...])
#       A program that renders windows into PNG files in the folder it is given: part of the target
#       tm_shots, which ./tm shots builds before running each listed in <build>/shots/*.path.
#   tm_add_fuzzer(<name> <source> [LABEL <label>] [SEEDS <folder>] [DEPS <targets>...])
#       The libFuzzer target <name>_fuzz, with its seeds in <folder>/corpus and its fixed finds in
#       <folder>/crashes (<folder> below the current folder, fuzz unless given): built by clang under
#       TM_FUZZ; the test build replays seeds and finds on every run (<name>.fuzz_replay) and, when
#       TM_FUZZ_BUILD_DIR names a fuzz build, runs the fuzzer for TM_FUZZ_SECONDS (<name>.fuzz). The tests
#       carry <label> (<name> unless given).
#   tm_add_com_server(<name> <sources>... [FILE_NAME <file name>] [DEPS <targets>...])
#       An in-process server of the object layer: a shared library (named <file name> when given) with its
#       own copy of the static libraries it links, exporting only the four entry points of
#       platform/ComServer.h through platform/ComServer.map.

set(TM_WARNINGS -Wall -Wextra)
# GCC 12 reports -Wrestrict for string concatenations inlined from libstdc++ in optimised builds (a known
# false positive of that release); later releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TM_WARNINGS -Wno-restrict)
endif()

# TM_TEST_TIME_SCALE (see platform/testing/TimeScale.h), read when the build is configured, also stretches
# CTest's own limits: TM_TEST_TIMEOUT_SCALE is its whole number, at least 1, rounded up. ./tm test sets the
# variable before it configures.
set(TM_TEST_TIMEOUT_SCALE 1)
if("$ENV{TM_TEST_TIME_SCALE}" MATCHES "^([0-9]+)(\\.([0-9]*))?$")
  set(TM_TEST_TIMEOUT_SCALE ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_3 MATCHES "[1-9]")
    math(EXPR TM_TEST_TIMEOUT_SCALE "${TM_TEST_TIMEOUT_SCALE} + 1")
  endif()
  if(TM_TEST_TIMEOUT_SCALE LESS 1)
    set(TM_TEST_TIMEOUT_SCALE 1)
  elseif(TM_TEST_TIMEOUT_SCALE GREATER 100)
    set(TM_TEST_TIMEOUT_SCALE 100)
  endif()
endif()
# A limit of CTest in seconds, times that scale: tm_test_timeout(<variable> <seconds>).
function(tm_test_timeout variable seconds)
  math(EXPR scaled "${seconds} * ${TM_TEST_TIMEOUT_SCALE}")
  set(${variable} ${scaled} PARENT_SCOPE)
endfunction()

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
    TM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" TM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  tm_apply_options(${program})
  tm_test_timeout(discovery_timeout 60)
  tm_test_timeout(test_timeout 600)
  gtest_discover_tests(${program}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT ${discovery_timeout}
    PROPERTIES LABELS ${label} TIMEOUT ${test_timeout})
endfunction()

function(tm_add_benchmark name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  tm_apply_options(${name})
  set_property(GLOBAL APPEND PROPERTY TM_BENCHMARKS ${name})
endfunction()

if(NOT TARGET tm_shots)
  add_custom_target(tm_shots)
endif()

function(tm_add_shots name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  tm_apply_options(${name})
  add_dependencies(tm_shots ${name})
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/shots/${name}.path CONTENT "$<TARGET_FILE:${name}>\n")
endfunction()

function(tm_add_fuzzer name source)
  cmake_parse_arguments(ARG "" "LABEL;SEEDS" "DEPS" ${ARGN})
  set(label ${name})
  if(ARG_LABEL)
    set(label ${ARG_LABEL})
  endif()
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  if(ARG_SEEDS)
    set(folder ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS})
  endif()
  set(seeds ${folder}/corpus)
  set(crashes ${folder}/crashes)
  set(fuzzer ${name}_fuzz)
  if(TM_FUZZ)
    add_executable(${fuzzer} ${source})
    target_link_libraries(${fuzzer} PRIVATE ${ARG_DEPS})
    target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tm_fuzzers ${fuzzer})
  endif()
  if(NOT TM_TESTS)
    return()
  endif()
  add_executable(${fuzzer}_replay ${source} ${PROJECT_SOURCE_DIR}/platform/testing/FuzzReplayMain.cpp)
  target_link_libraries(${fuzzer}_replay PRIVATE ${ARG_DEPS})
  tm_apply_options(${fuzzer}_replay)
  add_test(NAME ${name}.fuzz_replay COMMAND ${fuzzer}_replay ${seeds} ${crashes})
  set_tests_properties(${name}.fuzz_replay PROPERTIES LABELS ${label})
  if(TM_FUZZ_BUILD_DIR)
    file(RELATIVE_PATH build_folder ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(work ${TM_FUZZ_BUILD_DIR}/corpus/${name})
    file(MAKE_DIRECTORY ${work} ${TM_FUZZ_BUILD_DIR}/artifacts)
    # The per-input limit (-timeout) is set by the script when the test runs: 60 s times the time scale.
    # A run may spend that on one slow input after its last second, so CTest waits for both.
    add_test(NAME ${name}.fuzz
             COMMAND /bin/sh ${PROJECT_SOURCE_DIR}/cmake/run-fuzzer.sh
                     ${TM_FUZZ_BUILD_DIR}/${build_folder}/${fuzzer} -max_total_time=${TM_FUZZ_SECONDS}
                     -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
                     -artifact_prefix=${TM_FUZZ_BUILD_DIR}/artifacts/${name}- ${work} ${seeds} ${crashes})
    tm_test_timeout(fuzz_timeout 600)
    math(EXPR fuzz_timeout "${fuzz_timeout} + ${TM_FUZZ_SECONDS}")
    set_tests_properties(${name}.fuzz PROPERTIES LABELS "${label};fuzz" TIMEOUT ${fuzz_timeout})
  endif()
endfunction()

function(tm_add_com_server name)
  cmake_parse_arguments(ARG "" "FILE_NAME" "DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(map ${PROJECT_SOURCE_DIR}/platform/ComServer.map)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                           LINK_DEPENDS ${map})
  if(ARG_FILE_NAME)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_FILE_NAME})
  endif()
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined -Wl,--as-needed)
  tm_apply_options(${name})
endfunction()
