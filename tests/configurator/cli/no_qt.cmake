# Fails when PROGRAM needs any Qt library. The C library must be listed, so
# that an ldd that printed nothing cannot pass.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
if(NOT libraries MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd lists no C library for ${PROGRAM}:\n${libraries}")
endif()
if(libraries MATCHES "[Qq]t[0-9]*[A-Z][A-Za-z]*")
  message(FATAL_ERROR "${PROGRAM} needs Qt:\n${libraries}")
endif()
message(STATUS "${PROGRAM} needs no Qt:\n${libraries}")
