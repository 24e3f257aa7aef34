# One way to run a Python suite in a real Pd: every suite imports the
# harness pdharness.py from this folder, and gets what is under test from
# the environment set here. Pd (PD_EXECUTABLE), Python (Python3::Interpreter)
# and the plug-in target stoky_tilde come from the top level.
include_guard(GLOBAL)

set(STOKY_TEST_PD_PREFIX "" CACHE STRING
  "Command put before Pd in the tests, e.g. wine, or an emulator and its options")
set(STOKY_TEST_PLATFORM "" CACHE STRING
  "Name of the platform of the Pd under test, for the reports of the tests it cannot run")
set(STOKY_TEST_PD_UNDER "" CACHE STRING
  "What runs the Pd under test, where it is not this system's own (qemu-user, wine), for the tests it cannot run")
set(STOKY_TEST_BUILD "" CACHE PATH
  "Build folder of the plug-in under test, configured for another platform (empty: this one)")

# The plug-in under test and the folder it was built in, whose install and
# packages the package suites check (internal cache entries: every suite's
# folder sees them).
if(STOKY_TEST_BUILD)
  load_cache(${STOKY_TEST_BUILD} READ_WITH_PREFIX tested_ STOKY_PLUGIN_SUFFIX STOKY_DEKEN_PLATFORM)
  if(NOT tested_STOKY_PLUGIN_SUFFIX)
    message(FATAL_ERROR "STOKY_TEST_BUILD: ${STOKY_TEST_BUILD} is no configured build of stoky~")
  endif()
  set(tested_plugin "${STOKY_TEST_BUILD}/pd/stoky~${tested_STOKY_PLUGIN_SUFFIX}")
  set(tested_build "${STOKY_TEST_BUILD}")
  set(tested_platform "${tested_STOKY_DEKEN_PLATFORM}")
else()
  set(tested_plugin "$<TARGET_FILE:stoky_tilde>")
  set(tested_STOKY_PLUGIN_SUFFIX "${STOKY_PLUGIN_SUFFIX}")
  set(tested_build "${CMAKE_BINARY_DIR}")
  set(tested_platform "${STOKY_DEKEN_PLATFORM}")
endif()
set(STOKY_TESTED_PLUGIN "${tested_plugin}" CACHE INTERNAL "The plug-in under test")
# The file name the Pd under test looks for.
set(STOKY_TESTED_PLUGIN_NAME "stoky~${tested_STOKY_PLUGIN_SUFFIX}" CACHE INTERNAL
  "File name of the plug-in under test")
set(STOKY_TESTED_BUILD "${tested_build}" CACHE INTERNAL "Build folder of the plug-in under test")
set(STOKY_TESTED_DEKEN_PLATFORM "${tested_platform}" CACHE INTERNAL
  "Platform of the plug-in under test, as deken names it")
string(REPLACE ";" "," tested_platforms "${tested_platform}")
set(STOKY_TESTED_DEKEN_PLATFORMS "${tested_platforms}" CACHE INTERNAL
  "The same, separated by commas: one word of the environment (the fat macOS plug-in has two)")

# stoky_pd_test(NAME SCRIPT [ARGS ...] [TIMEOUT s] [LABELS ...] [ENVIRONMENT ...])
#
# Runs SCRIPT (relative to the calling folder, or absolute) with ARGS; TIMEOUT defaults to
# 120 seconds, twice a Pd run's own limit in the harness, so that a run that
# hangs is stopped and reported by the harness, with what it printed, rather
# than by CTest. Every such test has the label pd besides LABELS. A script
# that skipped anything exits with 77, and CTest shows the test as skipped;
# it writes what it skipped, and why, to skipped/NAME.json in the build
# folder (the platform run prints them).
function(stoky_pd_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARGS;LABELS;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND Python3::Interpreter -B ${script} ${arg_ARGS})
  set(environment
    "PYTHONPATH=${CMAKE_CURRENT_FUNCTION_LIST_DIR}"
    "STOKY_PD=${PD_EXECUTABLE}"
    "STOKY_PD_PREFIX=${STOKY_TEST_PD_PREFIX}"
    "STOKY_PLUGIN=${STOKY_TESTED_PLUGIN}"
    "STOKY_PLUGIN_NAME=${STOKY_TESTED_PLUGIN_NAME}"
    "STOKY_PLATFORM=${STOKY_TEST_PLATFORM}"
    "STOKY_PD_UNDER=${STOKY_TEST_PD_UNDER}"
    "STOKY_SKIPPED=${CMAKE_BINARY_DIR}/skipped/${name}.json"
    "STOKY_VERSION=${PROJECT_VERSION}"
    "STOKY_DESCRIPTION=${PROJECT_DESCRIPTION}"
    "STOKY_DEKEN_PLATFORMS=${STOKY_TESTED_DEKEN_PLATFORMS}"
    ${arg_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    TIMEOUT ${arg_TIMEOUT}
    SKIP_RETURN_CODE 77)
  # Label pd: every suite that runs Pd, as run against other platforms' Pds.
  set_tests_properties(${name} PROPERTIES LABELS "pd;${arg_LABELS}")
endfunction()

# The harness's own test, added with the first suite that includes it.
stoky_pd_test(pdharness ${CMAKE_CURRENT_LIST_DIR}/test_pdharness.py)


# The platform run's reading of CMakePresets.json, of CTest's records and of
# /etc (platforms.py; no Pd, no root).
add_test(NAME platforms_run COMMAND Python3::Interpreter -B ${CMAKE_CURRENT_LIST_DIR}/test_platforms.py)
set_tests_properties(platforms_run PROPERTIES
  ENVIRONMENT "PYTHONPATH=${CMAKE_CURRENT_LIST_DIR};STOKY_CMAKE=${CMAKE_COMMAND}"
  TIMEOUT 120)
