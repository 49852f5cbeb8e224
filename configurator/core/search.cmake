# The address-range search worker (TDevicesSearchThread).
find_package(Qt6 REQUIRED COMPONENTS Core)
target_sources(tarvel_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/devices_search_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devices_search_thread.h)
target_link_libraries(tarvel_core PUBLIC Qt6::Core)
