# Runs lemon on the copied grammar and fails on any parsing conflict.
execute_process(
  COMMAND "${LEMON}" -s "-T${TEMPLATE}" kscriptgrammar.y
  WORKING_DIRECTORY "${DIR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lemon failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCH "conflicts\\.+ +([0-9]+)" m "${out}")
if(NOT m OR NOT CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "The KScript grammar has parsing conflicts:\n${out}${err}")
endif()
file(RENAME "${DIR}/kscriptgrammar.c" "${DIR}/kscriptgrammar.cpp")
