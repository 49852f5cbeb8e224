# tarvel_add_driver(<name> <sources>...)
#
# A driver library: a loadable module named exactly <name> (no "lib" prefix)
# in the program's output folder, linked with its own copy of the device
# model, exporting only GetDeviceKind, GetDeviceObject and FreeDeviceObject.
# The folder's property TARVEL_DRIVERS collects the names: drivers/ takes each
# family's library from it.
function(tarvel_add_driver name)
  add_library(${name} MODULE ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY TARVEL_DRIVERS ${name})
  target_link_libraries(${name} PRIVATE tarvel_common)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${TARVEL_OUTPUT_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${TARVEL_OUTPUT_DIR})
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  tarvel_link_compiler_runtime_statically(${name})
endfunction()

# tarvel_link_compiler_runtime_statically(<target>)
#
# MinGW: links the compiler's own libraries (libstdc++, libgcc, winpthread)
# into <target>, so that a driver DLL or tarvel-cli.exe runs from its folder
# with no DLL of the compiler beside it. The C runtime (msvcrt.dll) stays the
# system's: one heap for the program and every driver. Tarvel.exe is left
# alone: it goes out with Qt's DLLs, which bring the runtime DLLs along.
function(tarvel_link_compiler_runtime_statically target)
  if(MINGW)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# tarvel_add_driver_objects(<name> <sources>...)
#
# The same sources as a static library, so tests can drive a family's frames,
# commands and device class directly without loading the module. It carries
# no exports, so several families can be linked into one binary.
function(tarvel_add_driver_objects name)
  add_library(${name} STATIC ${ARGN})
  target_compile_definitions(${name} PRIVATE TARVEL_DRIVER_OBJECTS)
  target_link_libraries(${name} PUBLIC tarvel_common)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
