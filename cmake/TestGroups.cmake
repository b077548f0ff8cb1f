# Read by CTest (not by the configure step): registers a test program's
# Google Test cases a few to a CTest test, each group run by one process.
# Every test process spends most of a tenth of a second of processor time
# only loading the toolkit and the program's libraries, more than most unit
# tests take themselves; run one case to a process, some 1,500 small tests
# spent a quarter of the suite's time starting.
#
# The cases of one suite are run together, at most VL_GROUP_SIZE to a
# process, under the suite's name (Suite, or Suite#1, Suite#2, ... where it
# takes several). Suites smaller than that share a process with the suites
# that follow them in the program, up to VL_GROUP_SIZE cases in all, under
# their names joined (SuiteA+SuiteB): some 160 suites have three cases or
# fewer, and a process for each of them spent more starting than testing.
# A suite with a cost of its own in the table of the longest tests keeps a
# process of its own, so that the cost still names it. A case with a cost of
# its own there (VL_TEST_COST_<Suite.Case>) stays a test of its own, so that
# it starts first and runs beside the others, as does a case that must have
# a process to itself (VL_GROUP_ALONE). A failed group names the failed case
# in its output, as Google Test reports it.
#
# The caller sets VL_GROUP_PROGRAM (the test program), VL_GROUP_NAME (its
# name: the list of its CTest tests is left in ${VL_GROUP_NAME}_TESTS),
# VL_GROUP_DIR (where the list of its cases is kept and the tests run),
# VL_GROUP_SIZE, VL_GROUP_TIMEOUT and VL_GROUP_ALONE.

if(NOT EXISTS "${VL_GROUP_PROGRAM}")
  # Not built yet: CTest reports the program's tests as not found.
  add_test("${VL_GROUP_NAME}_NOT_BUILT" "${VL_GROUP_PROGRAM}")
  set("${VL_GROUP_NAME}_TESTS" "${VL_GROUP_NAME}_NOT_BUILT")
  return()
endif()

# The program's own list of its cases, asked again only after it is rebuilt.
set(list_file "${VL_GROUP_DIR}/${VL_GROUP_NAME}_cases.txt")
if(NOT EXISTS "${list_file}" OR "${VL_GROUP_PROGRAM}" IS_NEWER_THAN "${list_file}")
  execute_process(COMMAND "${VL_GROUP_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${VL_GROUP_DIR}" TIMEOUT 60
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${VL_GROUP_PROGRAM} --gtest_list_tests failed (${result}):\n${output}")
  endif()
  file(WRITE "${list_file}" "${output}")
endif()
file(STRINGS "${list_file}" lines)

# A suite line is "Suite." (with "# TypeParam = ..." for a typed suite); a
# case line is "  Case" (with "# GetParam() = value" for a parameter).
# CTest's own names show the parameter's value in place of its index, as
# the table of the longest tests names them.
set(groups "")
set(tests "")
macro(vl_flush_group)
  if(members)
    list(APPEND groups "${suite}")
    set("cases_${suite}" ${members})
  endif()
endmacro()
set(suite "")
set(members "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.( *#.*)?$")
    vl_flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(members "")
  elseif(line MATCHES "^  ([^ ]+)( +# GetParam\\(\\) = (.*))?$" AND suite)
    set(case "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_3}")
    set(shown "${case}")
    if(NOT value STREQUAL "")
      string(REGEX REPLACE "/[0-9]+$" "/${value}" shown "${case}")
    endif()
    if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
      continue()
    endif()
    # (No IN_LIST: CTest reads this file under the old policies.)
    list(FIND VL_GROUP_ALONE "${suite}.${shown}" alone)
    if(DEFINED "VL_TEST_COST_${suite}.${shown}" OR alone GREATER -1)
      add_test("${suite}.${shown}" "${VL_GROUP_PROGRAM}" "--gtest_filter=${suite}.${case}")
      list(APPEND tests "${suite}.${shown}")
    else()
      list(APPEND members "${suite}.${case}")
    endif()
  endif()
endforeach()
vl_flush_group()

# The small suites gathered so far for one process, and their cases.
set(pack "")
set(pack_cases "")
macro(vl_flush_pack)
  if(pack)
    string(REPLACE ";" "+" name "${pack}")
    string(REPLACE ";" ":" filter "${pack_cases}")
    add_test("${name}" "${VL_GROUP_PROGRAM}" "--gtest_filter=${filter}")
    list(APPEND tests "${name}")
    set(pack "")
    set(pack_cases "")
  endif()
endmacro()
foreach(suite IN LISTS groups)
  list(LENGTH "cases_${suite}" count)
  if(count LESS VL_GROUP_SIZE AND NOT DEFINED "VL_TEST_COST_${suite}")
    list(LENGTH pack_cases packed)
    math(EXPR packed "${packed} + ${count}")
    if(packed GREATER VL_GROUP_SIZE)
      vl_flush_pack()
    endif()
    list(APPEND pack "${suite}")
    list(APPEND pack_cases ${cases_${suite}})
    continue()
  endif()
  math(EXPR parts "(${count} + ${VL_GROUP_SIZE} - 1) / ${VL_GROUP_SIZE}")
  # Parts of even size: 11 cases in two of 6 and 5, not of 10 and 1.
  math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  set(part 0)
  set(filter "")
  set(index 0)
  foreach(case IN LISTS "cases_${suite}")
    list(APPEND filter "${case}")
    math(EXPR index "${index} + 1")
    list(LENGTH filter taken)
    if(taken EQUAL size OR index EQUAL count)
      math(EXPR part "${part} + 1")
      set(name "${suite}")
      if(parts GREATER 1)
        set(name "${suite}#${part}")
      endif()
      string(REPLACE ";" ":" filter "${filter}")
      add_test("${name}" "${VL_GROUP_PROGRAM}" "--gtest_filter=${filter}")
      list(APPEND tests "${name}")
      set(filter "")
    endif()
  endforeach()
endforeach()
vl_flush_pack()

if(tests)
  set_tests_properties(${tests} PROPERTIES WORKING_DIRECTORY "${VL_GROUP_DIR}" TIMEOUT ${VL_GROUP_TIMEOUT})
endif()
set("${VL_GROUP_NAME}_TESTS" ${tests})
