# cmake -DSOURCE=dir -DBINARY=dir -DGENERATOR=name -DCXX=compiler -DCMAKE_DIR=dir
#       -DTARGET=name -P BuildOneTarget.cmake: configures the project in SOURCE afresh
# and builds TARGET alone, printing what the build said; a build that passes says
# "built alone".
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${BINARY}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX}" "-DQUORVANE_CMAKE_DIR=${CMAKE_DIR}"
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The project did not configure:\n${output}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --target "${TARGET}"
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(built EQUAL 0)
  message(FATAL_ERROR "${TARGET} built alone")
endif()
