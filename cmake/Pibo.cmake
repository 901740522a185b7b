# Helpers shared by every folder of the project.

set(PIBO_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(PIBO_WERROR)
  list(APPEND PIBO_WARNINGS -Werror)
endif()

# ccache takes the results of a clang build that uses precompiled headers
# only when the headers carry no timestamp.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endif()

# Test programs are compiled without optimisation: they spend their time in the
# libraries (optimised as usual), and unoptimised test code compiles in about
# two thirds of the time.
set(PIBO_TEST_OPTIONS -O0)

# The Qt headers every widget-level library leans on; compiled once per target.
set(PIBO_QT_PCH
  <QtCore/QString>
  <QtCore/QByteArray>
  <QtCore/QList>
  <QtCore/QObject>
  <QtGui/QPainter>
  <QtGui/QImage>
  <QtWidgets/QWidget>)

# The precompiled headers are compiled once for the whole tree, in two holder
# targets (libraries: the Qt headers; tests: the Qt headers and GoogleTest),
# and every other target reuses them instead of compiling its own copy.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pibo_pch_holder.cpp CONTENT "// Holds a shared precompiled header.\n")

function(pibo_pch_holder name)
  if(NOT TARGET ${name})
    add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/pibo_pch_holder.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    # Same warning options as the users: -Wpedantic changes the predefined macros.
    target_compile_options(${name} PRIVATE ${PIBO_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_compile_options(${name} PRIVATE ${PIBO_HOLDER_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${PIBO_QT_PCH})
  endif()
endfunction()

# pibo_library(<name> SOURCES ... LINKS ... [NO_PCH] [OWN_INCLUDES]): with
# OWN_INCLUDES the caller sets the include folders (the folder of the
# CMakeLists is not one), and LINKS are private.
function(pibo_library name)
  cmake_parse_arguments(ARG "NO_PCH;OWN_INCLUDES" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE ${PIBO_WARNINGS})
  if(ARG_OWN_INCLUDES)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  if(NOT ARG_NO_PCH)
    pibo_pch_holder(pibo_pch_qt Qt6::Widgets)
    target_precompile_headers(${name} REUSE_FROM pibo_pch_qt)
  endif()
endfunction()

# pibo_program(<name> SOURCES ... LINKS ...)
function(pibo_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PIBO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
endfunction()

# pibo_test_properties(<program> ENVIRONMENT <list> TIMEOUT <seconds>): the
# environment and the time limit of every case CTest found in a GoogleTest
# program, and its place on a shared sound server (`sound`: see
# tests/support/TestMain.cpp; CTest hands them out only when given a resource
# file, as the test command does). gtest_discover_tests would flatten a list given to its PROPERTIES
# (only the first entry would reach the cases, and the limit none of them), so
# they are set after its own file, on the cases it lists.
function(pibo_test_properties program)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_properties.cmake")
  file(WRITE "${file}"
    "if(${program}_TESTS)\n"
    "  set_tests_properties(\${${program}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]\n"
    "    RESOURCE_GROUPS sound:1\n"
    "    TIMEOUT ${ARG_TIMEOUT})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# pibo_case_timeout(<program> <case> <seconds>): a longer time limit for one
# case of a GoogleTest program, whose work is long by design (a machine
# with many more busy programs than processors gives it a share of one).
# Set after the program's own limits, on the case CTest found.
function(pibo_case_timeout program case seconds)
  if(PIBO_SANITIZE)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${program}_properties.cmake")
  file(APPEND "${file}"
    "list(FIND ${program}_TESTS [==[${case}]==] found)\n"
    "if(NOT found EQUAL -1)\n"
    "  set_tests_properties([==[${case}]==] PROPERTIES TIMEOUT ${seconds})\n"
    "endif()\n")
endfunction()

# pibo_test(<name> SOURCES ... LINKS ... [X_DISPLAY|WAYLAND_DISPLAY]
# [OFFSCREEN <options>] [TIMEOUT <seconds>] [ENVIRONMENT <entries>]): a
# GoogleTest executable whose
# cases run under CTest with Qt in offscreen mode (with OFFSCREEN, the
# platform's options, such as a screen of another size); with X_DISPLAY,
# each case runs on a virtual X display of its own instead (xvfb-run), for
# what cannot run offscreen: the web engine; with WAYLAND_DISPLAY, on a
# headless Wayland compositor of its own. A case may take 120 seconds, or
# TIMEOUT (cases that wait on slow outside programs). ENVIRONMENT adds to
# what every case gets.
function(pibo_test name)
  cmake_parse_arguments(ARG "X_DISPLAY;WAYLAND_DISPLAY" "TIMEOUT;OFFSCREEN" "SOURCES;LINKS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestProgramMain.cpp)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin)
  target_compile_options(${name} PRIVATE ${PIBO_WARNINGS})
  target_compile_options(${name} PRIVATE ${PIBO_TEST_OPTIONS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} pibo_test_support GTest::gtest)
  if(NOT TARGET pibo_pch_gtest)
    set(PIBO_HOLDER_OPTIONS ${PIBO_TEST_OPTIONS})
    pibo_pch_holder(pibo_pch_gtest Qt6::Widgets GTest::gtest)
    target_precompile_headers(pibo_pch_gtest PRIVATE <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} REUSE_FROM pibo_pch_gtest)
  if(ARG_X_DISPLAY)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/with-x-display.sh)
  elseif(ARG_WAYLAND_DISPLAY)
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/with-wayland-display.sh)
  endif()
  # A sanitized build runs only the test programs of its list (Sanitize.cmake).
  if(PIBO_SANITIZE AND NOT name IN_LIST PIBO_SANITIZE_TESTS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(platform "offscreen")
  if(ARG_OFFSCREEN)
    set(platform "offscreen:${ARG_OFFSCREEN}")
  endif()
  set(env "QT_QPA_PLATFORM=${platform}" "PIBO_PROGRAM_FOLDER=${PIBO_PROGRAM_FOLDER}" ${PIBO_SANITIZE_ENV}
          ${ARG_ENVIRONMENT})
  if(PIBO_SANITIZE)
    # A sanitized process starts slowly: each program runs whole, once (its
    # death tests still have processes of their own).
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900 RESOURCE_GROUPS sound:1)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  pibo_test_properties(${name} ENVIRONMENT ${env} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# pibo_bench(<name> SOURCES ... LINKS ...): a Google Benchmark program, built
# into bench-bin/ of the build tree (not into the program folder); CTest does
# not run it, and the default build leaves it out: the target `bench` builds
# every benchmark.
function(pibo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
  target_compile_options(${name} PRIVATE ${PIBO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} pibo_bench_support)
  set_property(GLOBAL APPEND PROPERTY PIBO_BENCH_TARGETS ${name})
endfunction()

# pibo_sound_source_tests(<test> ...): tests (as CTest names them) that load
# a source into the shared sound server. Loading or unloading one renumbers
# the server's inputs for every other process, and these tests find their
# source by its place in that list: they never run at the same time. Call it
# after the pibo_test of their program, in the same folder. A sanitized build
# runs each program whole, as one test, and needs nothing.
function(pibo_sound_source_tests)
  if(PIBO_SANITIZE OR NOT PIBO_BUILD_TESTS)
    return()
  endif()
  set(file "${CMAKE_CURRENT_BINARY_DIR}/sound_source_tests.cmake")
  set(names "")
  foreach(test IN LISTS ARGN)
    string(APPEND names " [==[${test}]==]")
  endforeach()
  file(WRITE "${file}" "set_tests_properties(${names} PROPERTIES RESOURCE_LOCK pibo_sound_server_sources)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
