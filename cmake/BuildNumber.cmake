# Writes the build number header at every build (cmake -P): `git describe` of the
# source checkout, else the version given (a source tree without its history, as a
# package is built from), unless a number was set at configure time. The file is
# rewritten only when the number changed, so an unchanged build recompiles nothing.
#   -DSOURCE_DIR= -DOUTPUT= -DVERSION= [-DOVERRIDE=]
set(number "${OVERRIDE}")
if(number STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" describe --tags --always --dirty
                    WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE number OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(number "")
    endif()
  endif()
endif()
if(number STREQUAL "")
  set(number "${VERSION}")
endif()
# Only characters that can stand in a C string literal as they are.
string(REGEX REPLACE "[^A-Za-z0-9._+~-]" "" number "${number}")
set(text "#pragma once\n// Written by cmake/BuildNumber.cmake at build time.\n#define QUORVANE_BUILD_NUMBER \"${number}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
