# Serial backends and TComPortDeviceTransport. The backend of the target
# system is picked here, never by #ifdef in the sources.
target_sources(tarvel_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/com_port_transport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_port_transport.h
  ${CMAKE_CURRENT_LIST_DIR}/serial_exchange.h
  ${CMAKE_CURRENT_LIST_DIR}/port_open_cause.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_open_cause.h
  ${CMAKE_CURRENT_LIST_DIR}/serial_port.h)

if(WIN32)
  target_sources(tarvel_line PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/serial_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/port_open_cause_win32.cpp)
else()
  target_sources(tarvel_line PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/port_open_cause_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix_ports.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix_ports.h
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix_speed.h
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix_latency.h
    ${CMAKE_CURRENT_LIST_DIR}/serial_posix_termios.h)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # termios2 for speeds without a B constant (11400 bit/s); the serial
    # driver's low-latency flag.
    target_sources(tarvel_line PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/serial_posix_speed_linux.cpp
      ${CMAKE_CURRENT_LIST_DIR}/serial_posix_latency_linux.cpp)
  else()
    target_sources(tarvel_line PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/serial_posix_speed_generic.cpp
      ${CMAKE_CURRENT_LIST_DIR}/serial_posix_latency_generic.cpp)
  endif()
endif()
