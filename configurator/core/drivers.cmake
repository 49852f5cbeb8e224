# Driver loading, driver discovery and the found-sensor list.
target_sources(tarvel_line PRIVATE
  dynamic_library.h
  utf8_path.h
  inclinometer_drivers.cpp inclinometer_drivers.h
  inclinometer_items.cpp inclinometer_items.h
  driver_discovery.cpp driver_discovery.h driver_files.h)

# The loader and the folder listing of each platform.
if(WIN32)
  target_sources(tarvel_line PRIVATE dynamic_library_win32.cpp driver_discovery_win32.cpp)
else()
  target_sources(tarvel_line PRIVATE dynamic_library_posix.cpp driver_discovery_posix.cpp)
  target_link_libraries(tarvel_line PUBLIC ${CMAKE_DL_LIBS})
endif()
