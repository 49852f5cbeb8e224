# The data formats and the recording of readings (no Qt).
target_sources(tarvel_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/data_text.cpp ${CMAKE_CURRENT_LIST_DIR}/data_text.h
  ${CMAKE_CURRENT_LIST_DIR}/record_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/record_writer.h
  ${CMAKE_CURRENT_LIST_DIR}/reading_recorder.cpp ${CMAKE_CURRENT_LIST_DIR}/reading_recorder.h)
if(WIN32)
  target_sources(tarvel_line PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reading_file_win32.cpp)
else()
  target_sources(tarvel_line PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reading_file_posix.cpp)
endif()
