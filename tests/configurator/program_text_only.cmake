# Fails unless `PROGRAM --help` and `PROGRAM --version` answer with no
# display at all (no X, no Wayland, no platform chosen): exit 0, the help
# naming the option OPTION, the version EXPECTED.
foreach(ask --help --version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          ${PROGRAM} ${ask}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ask} without a display exited with ${result}:\n${out}${err}")
  endif()
  if(ask STREQUAL "--help" AND NOT out MATCHES "\n  ${OPTION} ")
    message(FATAL_ERROR "${PROGRAM} --help names no ${OPTION}:\n${out}${err}")
  endif()
  if(ask STREQUAL "--version" AND NOT out STREQUAL "${EXPECTED}\n")
    message(FATAL_ERROR "${PROGRAM} --version printed\n[${out}]\ninstead of\n[${EXPECTED}\n]")
  endif()
endforeach()
