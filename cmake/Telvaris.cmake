# Shared helpers for the project's CMake files.

# telvaris_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered with CTest.
function(telvaris_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Where end-to-end tests find the programs and the build they test.
  target_compile_definitions(${name} PRIVATE
    TELVARIS_BIN="${CMAKE_BINARY_DIR}/bin" TELVARIS_BUILD="${CMAKE_BINARY_DIR}" TELVARIS_CMAKE="${CMAKE_COMMAND}")
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen DISCOVERY_TIMEOUT 30)
endfunction()
