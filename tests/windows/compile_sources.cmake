# Compiles every file of SOURCES (relative to SOURCE_DIR) with COMPILER for
# Windows and fails on the first error or warning; then links each driver
# DLL and checks that it exports exactly its three entry points.
foreach(source IN LISTS SOURCES)
  get_filename_component(folder ${source} DIRECTORY)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Werror -O0 -c
            -I${SOURCE_DIR} -I${SOURCE_DIR}/common -I${SOURCE_DIR}/configurator/core
            -I${SOURCE_DIR}/${folder}
            ${SOURCE_DIR}/${source} -o ${WORK_DIR}/windows-check.o
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source} does not compile for Windows:\n${errors}")
  endif()
  message(STATUS "${source}: compiles for Windows")
endforeach()

file(GLOB model_sources ${SOURCE_DIR}/common/*.cpp)
foreach(driver IN ITEMS tiltrt40:Lib_TiltRT40 tiltzlt:Lib_TiltZLT)
  string(REPLACE ":" ";" parts ${driver})
  list(GET parts 0 folder)
  list(GET parts 1 name)
  file(GLOB driver_sources ${SOURCE_DIR}/drivers/${folder}/*.cpp)
  set(dll ${WORK_DIR}/${name}.dll)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -shared -static-libgcc -static-libstdc++
            -I${SOURCE_DIR} -I${SOURCE_DIR}/common -I${SOURCE_DIR}/drivers/${folder}
            ${model_sources} ${driver_sources} -o ${dll}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}.dll does not link:\n${errors}")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${dll} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  # The export name table: lines "[   0] Name" after its heading.
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(FIND "${table}" "\n\n" table_end)
  string(SUBSTRING "${table}" 0 ${table_end} table)
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_0-9]+" exports "${table}")
  list(TRANSFORM exports REPLACE "^\\[ *[0-9]+\\] " "")
  list(SORT exports)
  if(NOT exports STREQUAL "FreeDeviceObject;GetDeviceKind;GetDeviceObject")
    message(FATAL_ERROR "${name}.dll exports '${exports}', not exactly its three entry points")
  endif()
  message(STATUS "${name}.dll exports ${exports}")
endforeach()
