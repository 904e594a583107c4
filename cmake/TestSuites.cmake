# Lists the test suites of a GoogleTest program as ctest tests, one process per suite: starting a
# test program costs more than most of its tests (under the sanitizers, half a second), so one
# process per test case would spend most of a run starting processes.
# Each is named NAME/SUITE (two programs may have suites of one name); the list of them is
# <NAME>_TESTS, for properties set later.
# A suite named ...Interop or ...InteropTest (other programs reading what we write) is labelled
# interop, which the sanitizer run leaves out.
# A suite listed in COSTS (lines "SECONDS NAME/SUITE") gets that cost, so ctest starts it early.
# cmake -D PROGRAM=path -D NAME=program -D OUTPUT=file.cmake [-D COSTS=file] -P TestSuites.cmake
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${errors}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(costs "")
if(COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" costs REGEX "^[0-9]+ ${NAME}/")
endif()
set(text "# Generated from ${NAME} --gtest_list_tests: one test per suite.\n")
set(suites "")
foreach(line IN LISTS lines)
  # Suite lines are not indented and end with a dot, perhaps followed by a comment on the
  # type of a typed suite.
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${NAME}/${suite}")
    string(APPEND text
           "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
           "set_tests_properties([==[${test}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    if(suite MATCHES "Interop(Test)?$")
      string(APPEND text " LABELS interop")
    endif()
    foreach(c IN LISTS costs)
      if(c MATCHES "^([0-9]+) (.*)$" AND CMAKE_MATCH_2 STREQUAL test)
        string(APPEND text " COST ${CMAKE_MATCH_1}")
      endif()
    endforeach()
    string(APPEND text ")\n")
    string(APPEND suites " [==[${test}]==]")
  endif()
endforeach()
if(suites STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} lists no test suite")
endif()
string(APPEND text "set(${NAME}_TESTS${suites})\n")
file(WRITE "${OUTPUT}" "${text}")
