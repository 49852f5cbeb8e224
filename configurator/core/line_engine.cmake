# The line engine: one thread per line that runs every exchange (no Qt).
find_package(Threads REQUIRED)
target_sources(tarvel_line PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/line_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_engine.h
  ${CMAKE_CURRENT_LIST_DIR}/line_messages.h)
target_link_libraries(tarvel_line PUBLIC Threads::Threads)
