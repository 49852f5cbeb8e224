# Fails unless `PROGRAM --version` exits with 0 and prints exactly EXPECTED
# and a line break on standard output.
execute_process(COMMAND ${PROGRAM} --version
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --version exited with ${result}:\n${out}${err}")
endif()
if(NOT out STREQUAL "${EXPECTED}\n")
  message(FATAL_ERROR "${PROGRAM} --version printed\n[${out}]\ninstead of\n[${EXPECTED}\n]")
endif()
