# Read by CTest (not by the configure step): adds one test per suite of a desktop test program,
# each running that suite inside its own throwaway desktop with the options the suite
# registered. Set before including: DESKTOP_PROGRAM, DESKTOP_WRAPPER, DESKTOP_ENVIRONMENT
# (a list of NAME=VALUE), DESKTOP_PREFIX.
if(NOT EXISTS "${DESKTOP_PROGRAM}")
  add_test("${DESKTOP_PREFIX}.NOT_BUILT" "${DESKTOP_PROGRAM}")
  return()
endif()
execute_process(COMMAND "${DESKTOP_PROGRAM}" --list-desktop-suites
  OUTPUT_VARIABLE listing RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  add_test("${DESKTOP_PREFIX}.LIST_FAILED" "${DESKTOP_PROGRAM}" --list-desktop-suites)
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(FIND "${line}" "\t" tab)
  string(SUBSTRING "${line}" 0 ${tab} suite)
  math(EXPR after "${tab} + 1")
  string(SUBSTRING "${line}" ${after} -1 options)
  separate_arguments(options UNIX_COMMAND "${options}")
  # "--timeout SECONDS" is CTest's, for a suite that runs longer than the usual 300 s.
  set(timeout 300)
  list(FIND options "--timeout" at)
  if(NOT at EQUAL -1)
    math(EXPR value_at "${at} + 1")
    list(GET options ${value_at} timeout)
    list(REMOVE_AT options ${value_at} ${at})
  endif()
  # "--serial": a suite that times keys runs alone, as other suites beside it would delay them.
  set(serial FALSE)
  list(FIND options "--serial" serial_at)
  if(NOT serial_at EQUAL -1)
    list(REMOVE_AT options ${serial_at})
    set(serial TRUE)
  endif()
  set(name "${DESKTOP_PREFIX}.${suite}")
  add_test("${name}" "${DESKTOP_WRAPPER}" ${options} "${DESKTOP_PROGRAM}" "--gtest_filter=${suite}.*")
  # The wrapper exits with 77 when a program of the desktop is missing (never under CI=true).
  set_tests_properties("${name}" PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout} RUN_SERIAL ${serial}
                                           ENVIRONMENT "${DESKTOP_ENVIRONMENT}")
endforeach()
