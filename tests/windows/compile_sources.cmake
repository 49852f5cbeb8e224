# Compiles every file of SOURCES (relative to SOURCE_DIR) with COMPILER for
# Windows and fails on the first error or warning; then links each driver
# DLL and checks that it exports exactly its three entry points; then links
# tarvel-cli.exe of PROGRAM_SOURCES and checks that it needs no Qt (nor any
# DLL of the compiler: it runs from its folder beside the drivers alone).
file(MAKE_DIRECTORY ${WORK_DIR}/objects)
# Each source's object, kept for linking tarvel-cli.exe.
function(object_of source out)
  string(REPLACE "/" "_" name ${source})
  set(${out} ${WORK_DIR}/objects/${name}.o PARENT_SCOPE)
endfunction()

foreach(source IN LISTS SOURCES)
  get_filename_component(folder ${source} DIRECTORY)
  object_of(${source} object)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -Wall -Wextra -Werror -O0 -c "-DTARVEL_VERSION=\"${VERSION}\""
            -I${SOURCE_DIR} -I${SOURCE_DIR}/common -I${SOURCE_DIR}/configurator/core
            -I${SOURCE_DIR}/${folder}
            ${SOURCE_DIR}/${source} -o ${object}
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

set(program_objects)
foreach(source IN LISTS PROGRAM_SOURCES)
  object_of(${source} object)
  list(APPEND program_objects ${object})
endforeach()
set(program ${WORK_DIR}/tarvel-cli.exe)
execute_process(
  COMMAND ${COMPILER} -static ${program_objects} -lshell32 -o ${program}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tarvel-cli.exe does not link:\n${errors}")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(FIND imports "KERNEL32.dll" kernel)
if(kernel EQUAL -1)
  message(FATAL_ERROR "tarvel-cli.exe: no imports read from objdump: '${imports}'")
endif()
foreach(import IN LISTS imports)
  if(import MATCHES "^(Qt|libstdc|libgcc|libwinpthread)")
    message(FATAL_ERROR "tarvel-cli.exe needs ${import}")
  endif()
endforeach()
message(STATUS "tarvel-cli.exe imports ${imports}")
