# Read by CTest (not by the configure step): adds one test per GoogleTest suite of a test program,
# named PREFIX.SUITE and running that suite's tests in one process. A process per test case
# would start the program (its sanitizer runtime, Qt and the rest) some two thousand times.
# Set before including: SUITE_PROGRAM, SUITE_PREFIX, SUITE_FILTER (the negative GoogleTest
# filter of cases run elsewhere), SUITE_DIRECTORY (where the tests run), SUITE_ENVIRONMENT and
# SUITE_ENVIRONMENT_MODIFICATION (lists as the test properties take them).
if(NOT EXISTS "${SUITE_PROGRAM}")
  add_test("${SUITE_PREFIX}.NOT_BUILT" "${SUITE_PROGRAM}")
  return()
endif()
# The listing is kept beside the program until the program changes.
set(listing_file "${SUITE_PROGRAM}.suites")
if(EXISTS "${listing_file}" AND "${listing_file}" IS_NEWER_THAN "${SUITE_PROGRAM}")
  file(READ "${listing_file}" listing)
else()
  execute_process(COMMAND "${SUITE_PROGRAM}" --gtest_list_tests "--gtest_filter=*-${SUITE_FILTER}"
    WORKING_DIRECTORY "${SUITE_DIRECTORY}" OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    add_test("${SUITE_PREFIX}.LIST_FAILED" "${SUITE_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${listing_file}" "${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Suite." or "Prefix/Suite.  # TypeParam = ...";
  # its tests follow, indented. Other lines (gtest_main's greeting) name no suite.
  if(NOT line MATCHES "^([^ .]+)\\.(  #.*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  set(name "${SUITE_PREFIX}.${suite}")
  add_test("${name}" "${SUITE_PROGRAM}" "--gtest_filter=${suite}.*-${SUITE_FILTER}")
  set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${SUITE_DIRECTORY}"
                                            SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                                            ENVIRONMENT "${SUITE_ENVIRONMENT}"
                                            ENVIRONMENT_MODIFICATION "${SUITE_ENVIRONMENT_MODIFICATION}"
                                            TIMEOUT 600)
endforeach()
