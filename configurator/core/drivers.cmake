# Driver loading and the found-sensor list.
target_sources(tarvel_core PRIVATE
  dynamic_library.h
  utf8_path.h
  inclinometer_drivers.cpp inclinometer_drivers.h
  inclinometer_items.cpp inclinometer_items.h)

# The loader of each platform.
if(WIN32)
  target_sources(tarvel_core PRIVATE dynamic_library_win32.cpp)
else()
  target_sources(tarvel_core PRIVATE dynamic_library_posix.cpp)
  target_link_libraries(tarvel_core PUBLIC ${CMAKE_DL_LIBS})
endif()
