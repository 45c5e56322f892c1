# rebound_add_test(name SOURCES ... LIBS ... [TIMEOUT seconds]): one GoogleTest executable
# registered with CTest, each test limited to TIMEOUT seconds (120 unless given: long runs that
# measure memory over millions of probes take longer in the sanitizer build on a busy machine).
# Tests that start the programs find them through testsupport::program_path.
function(rebound_add_test name)
  if(NOT REBOUND_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main testsupport)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
