# The ZIP of tarvel-cli for Windows, made by every Windows build (and by
# scripts/package.sh --windows): tarvel-cli.exe and every family's driver DLL
# (drivers/CMakeLists.txt), stripped, with a README.txt and the LICENSE.txt in
# Windows' line ends, in one folder named like the ZIP.
if(NOT WIN32)
  return()
endif()

set(TARVEL_WINDOWS_ZIP_NAME tarvel-cli-${PROJECT_VERSION}-windows-x64)
set(TARVEL_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${TARVEL_WINDOWS_ZIP_NAME}.zip)
set(tarvel_zip_stage ${CMAKE_BINARY_DIR}/zip)
set(tarvel_zip_folder ${tarvel_zip_stage}/${TARVEL_WINDOWS_ZIP_NAME})

# Texts with CRLF line ends, for Notepad of every Windows version.
function(tarvel_windows_text source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination} "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/data/windows/README.txt.in ${CMAKE_BINARY_DIR}/zip-texts/README.lf @ONLY)
# The README tells what each file of the folder is: a driver it does not name
# is said here, the ZIP is made all the same.
file(READ ${CMAKE_BINARY_DIR}/zip-texts/README.lf tarvel_zip_readme)
foreach(driver IN LISTS TARVEL_DRIVER_TARGETS)
  string(FIND "${tarvel_zip_readme}" "${driver}${CMAKE_SHARED_MODULE_SUFFIX}" tarvel_zip_named)
  if(tarvel_zip_named EQUAL -1)
    message(WARNING "data/windows/README.txt.in does not name ${driver}${CMAKE_SHARED_MODULE_SUFFIX}, "
                    "which the ZIP holds: add it to \"What this folder holds\"")
  endif()
endforeach()
tarvel_windows_text(${CMAKE_BINARY_DIR}/zip-texts/README.lf ${CMAKE_BINARY_DIR}/zip-texts/README.txt)
tarvel_windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/zip-texts/LICENSE.txt)

set(tarvel_zip_targets tarvel-cli ${TARVEL_DRIVER_TARGETS})
set(tarvel_zip_binaries "")
set(tarvel_zip_copies "")
foreach(target IN LISTS tarvel_zip_targets)
  list(APPEND tarvel_zip_binaries $<TARGET_FILE:${target}>)
  list(APPEND tarvel_zip_copies ${tarvel_zip_folder}/$<TARGET_FILE_NAME:${target}>)
endforeach()
set(tarvel_zip_strip "")
if(CMAKE_STRIP)
  # Symbols out, the DLLs' export tables stay.
  set(tarvel_zip_strip COMMAND ${CMAKE_STRIP} --strip-all ${tarvel_zip_copies})
endif()
add_custom_command(OUTPUT ${TARVEL_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tarvel_zip_stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tarvel_zip_folder}
  COMMAND ${CMAKE_COMMAND} -E copy ${tarvel_zip_binaries}
          ${CMAKE_BINARY_DIR}/zip-texts/README.txt ${CMAKE_BINARY_DIR}/zip-texts/LICENSE.txt
          ${tarvel_zip_folder}
  ${tarvel_zip_strip}
  # The same bytes from one build of the same files to the next.
  COMMAND ${CMAKE_COMMAND} -E chdir ${tarvel_zip_stage}
          ${CMAKE_COMMAND} -E tar cf ${TARVEL_WINDOWS_ZIP} --format=zip --mtime=${TARVEL_RELEASE_DATE}
          ${TARVEL_WINDOWS_ZIP_NAME}
  DEPENDS ${tarvel_zip_targets}
          ${CMAKE_BINARY_DIR}/zip-texts/README.txt ${CMAKE_BINARY_DIR}/zip-texts/LICENSE.txt
  VERBATIM)
add_custom_target(tarvel_windows_zip ALL DEPENDS ${TARVEL_WINDOWS_ZIP})
