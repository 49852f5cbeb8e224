# Builds the readings' tests in a tree of its own with the window switched
# off (TARVEL_BUILD_GUI=OFF: Qt is not even looked for), runs them there and
# checks that what they link needs no Qt.
#   -DSOURCE=<the project> -DBINARY=<a folder for the tree> -DBUILD_TYPE=...
#   -DSANITIZE=ON|OFF -DNO_QT=<tests/configurator/cli/no_qt.cmake>
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${BINARY};-G;Ninja;-DCMAKE_BUILD_TYPE=${BUILD_TYPE};-DTARVEL_BUILD_GUI=OFF;-DTARVEL_SANITIZE=${SANITIZE}"
    "${CMAKE_COMMAND};--build;${BINARY};--target;test_readings"
    "${BINARY}/tests/configurator/readings/test_readings;--gtest_brief=1"
    "${CMAKE_COMMAND};-DPROGRAM=${BINARY}/tests/configurator/readings/test_readings;-P;${NO_QT}")
  execute_process(COMMAND ${step} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " shown "${step}")
    message(FATAL_ERROR "failed (${result}): ${shown}")
  endif()
endforeach()
# The tree must not have looked Qt up at all.
file(STRINGS ${BINARY}/CMakeCache.txt qt_dir REGEX "^Qt6_DIR:")
if(qt_dir AND NOT qt_dir MATCHES "NOTFOUND$")
  message(FATAL_ERROR "the tree without the window found Qt: ${qt_dir}")
endif()
