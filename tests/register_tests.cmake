# Registers the tests of a test program with ctest (run after the program is
# linked, `cmake -P`): each test that tests/test-costs.txt names (one that takes
# a second or more) on its own, under its gtest name; the others of a suite
# together, in one process, under "<suite>.* (<folder>)" ("<suite>.* (<folder>,
# 2 of 3)" where the suite's short tests are more than one group holds; two
# programs may have suites of one name). A short test costs less
# than its program's start and its first fresh machine, which each process
# pays once; the tests depend on no test before them in one process. A test
# program that skipped a test and failed none ends with 77
# (tests/support/test_main.cpp): ctest reports the entry skipped, a group
# included, and never passed. An entry's time-out follows what it runs: a
# test alone has 300 seconds, and a group 300 for its process and first
# test and 30 more for each further test.
#   -D PROGRAM=<test program> -D NAME=<target> -D COSTS=<test-costs.txt>
#   -D OUT=<file ctest includes> -D TIMEOUT=<seconds the listing may take>
cmake_minimum_required(VERSION 3.20)
cmake_policy(SET CMP0007 NEW)

set(group_size 20)
set(skipped_exit_code 77)
set(timeout_alone 300)
set(timeout_per_member 30)
string(REGEX REPLACE "_tests$" "" folder "${NAME}")

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT ${TIMEOUT})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${result}:\n${listing}")
endif()

# The tests that run alone, and their costs: ctest starts the tests of the
# highest COST first, so that a run does not end on a long test started last.
set(alone "")
if(EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([0-9]+) (.+)$")
      list(APPEND alone "${CMAKE_MATCH_2}")
      set("cost_${CMAKE_MATCH_2}" ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()

# The listing: a suite's line ends with "." (after it, "  # TypeParam = ..."
# for a typed suite), and its tests follow indented ("  # GetParam() = ..."
# after a parameter's name).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(suite "")
set(suites "")
foreach(line IN LISTS listing)
  string(REGEX REPLACE " +#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("short_${suite}" "")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    if(test MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    list(FIND alone "${suite}.${test}" at)
    if(at GREATER -1)
      list(APPEND tests_alone "${suite}.${test}")
    else()
      list(APPEND "short_${suite}" "${suite}.${test}")
    endif()
  endif()
endforeach()

set(script "")
set(names "")
macro(add_entry name filter)
  string(APPEND script "add_test([=[${name}]=] \"${PROGRAM}\" [=[--gtest_filter=${filter}]=])\n")
  list(APPEND names "${name}")
endmacro()

foreach(test IN LISTS tests_alone)
  add_entry("${test}" "${test}")
  # A test alone may say that it could not run (a missing tool).
  string(APPEND script "set_tests_properties([=[${test}]=] PROPERTIES COST ${cost_${test}} TIMEOUT ${timeout_alone} SKIP_RETURN_CODE ${skipped_exit_code})\n")
endforeach()
foreach(suite IN LISTS suites)
  list(LENGTH "short_${suite}" count)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR groups "(${count} + ${group_size} - 1) / ${group_size}")
  math(EXPR per "(${count} + ${groups} - 1) / ${groups}")
  set(group 1)
  set(members "")
  set(taken 0)
  foreach(test IN LISTS "short_${suite}")
    list(APPEND members "${test}")
    math(EXPR taken "${taken} + 1")
    list(LENGTH members size)
    if(size EQUAL per OR taken EQUAL count)
      set(name "${suite}.* (${folder})")
      if(groups GREATER 1)
        set(name "${suite}.* (${folder}, ${group} of ${groups})")
      endif()
      list(JOIN members ":" filter)
      add_entry("${name}" "${filter}")
      # A group that runs no test is a fault of the listing. A group takes no
      # pattern for skipped tests (ctest's skip outweighs a failure, so one
      # test that could not run would hide another's failure): the program
      # ends with the skip's code only when no test failed.
      list(LENGTH members size)
      math(EXPR timeout "${timeout_alone} + ${timeout_per_member} * (${size} - 1)")
      string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES FAIL_REGULAR_EXPRESSION [=[Running 0 tests]=] TIMEOUT ${timeout} SKIP_RETURN_CODE ${skipped_exit_code})\n")
      math(EXPR group "${group} + 1")
      set(members "")
    endif()
  endforeach()
endforeach()

string(APPEND script "set(${NAME}_TESTS [=[${names}]=])\n")
string(APPEND script "test_program_properties(\${${NAME}_TESTS})\n")
file(WRITE "${OUT}" "${script}")
