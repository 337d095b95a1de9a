# Shared helpers for the project's CMake files.

# telvaris_test(NAME SOURCES... LIBS ...): a GoogleTest executable registered with CTest.
function(telvaris_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TELVARIS_BIN=${CMAKE_BINARY_DIR}/bin;TELVARIS_BUILD=${CMAKE_BINARY_DIR};TELVARIS_CMAKE=${CMAKE_COMMAND}"
    DISCOVERY_TIMEOUT 30)
endfunction()
