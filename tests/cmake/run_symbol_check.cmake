# Configures and builds tests/cmake/symbol_check for one case in a folder of its own, and checks
# the outcome: EXPECT is "builds", or the symbol that the failed build must name.
#   cmake -DCASE=... -DEXPECT=... -DSOURCE=... -DBINARY=... -DGENERATOR=... -DCXX=... -P run_symbol_check.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DVC_CASE=${CASE}
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the ${CASE} project did not configure:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "builds")
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "the ${CASE} project should build:\n${output}")
  endif()
else()
  if(built EQUAL 0)
    message(FATAL_ERROR "the ${CASE} project built; the symbol check should have refused ${EXPECT}:\n${output}")
  endif()
  string(FIND "${output}" "undefined reference to `${EXPECT}'" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the ${CASE} project failed without naming ${EXPECT}:\n${output}")
  endif()
endif()
message(STATUS "${CASE}: ${EXPECT}")
file(REMOVE_RECURSE ${BINARY})
