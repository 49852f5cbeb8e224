# Install rules and the Debian packages (CPack's DEB generator), made by
# scripts/package.sh from a Release build configured for the prefix /usr:
#
#   tarvel-cli  /usr/bin/tarvel-cli, /usr/bin/tarvel-linesim, every family's
#               driver in /usr/lib/<multiarch>/tarvel/drivers, the service
#               tarvel-cli-mqtt@ (not enabled), the README, the license, the
#               changelog and the service's example settings in
#               /usr/share/doc/tarvel-cli, the man pages of both programs
#   tarvel      /usr/bin/tarvel (the window), its menu entry, icon, AppStream
#               description and man page, on tarvel-cli of its version
#
# The man pages are made by help2man from the built programs' --help and
# --version (TARVEL_MAN_PAGES, which scripts/package.sh switches on), so
# they say what the programs say.
#
# The programs find the drivers folder from their own (driver_folder.h), so
# the installed tree works under any prefix. Linux only: a Windows copy keeps
# its drivers beside the program, in one folder.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(TARVEL_DOCDIR_CLI ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvel-cli)
set(TARVEL_DOCDIR_GUI ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarvel)
# The window's name for the desktop: its menu entry, icon and AppStream
# description are named after it (data/), and the program gives it too.
set(TARVEL_APP_ID io.github.tarvel.Tarvel)
set(TARVEL_HOMEPAGE https://github.com/tarvel/tarvel)
set(TARVEL_VENDOR "the Tarvel developers")
# Debian wants a name and an address ("Name <address>"); whoever publishes
# the packages gives theirs.
set(TARVEL_PACKAGE_MAINTAINER "${TARVEL_VENDOR}" CACHE STRING
  "The Maintainer field of the Debian packages")
option(TARVEL_MAN_PAGES "Make the programs' man pages with help2man" OFF)

install(TARGETS tarvel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvel-cli)
if(TARGET tarvel-linesim)
  install(TARGETS tarvel-linesim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvel-cli)
endif()
# Every family's driver (drivers/CMakeLists.txt). Loaded, never run: not
# executable (Debian's rule for shared objects).
install(TARGETS ${TARVEL_DRIVER_TARGETS}
  LIBRARY DESTINATION ${TARVEL_INSTALL_DRIVERDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  COMPONENT tarvel-cli)

# The license in Debian's machine-readable form, made from LICENSE so that
# the text lives in one place: its lines indented by one space, an empty
# line as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE tarvel_license)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT tarvel_license MATCHES "Copyright \\(c\\) ([0-9]+ [^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(tarvel_copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${tarvel_license}" "Permission is hereby granted" tarvel_permission)
string(SUBSTRING "${tarvel_license}" ${tarvel_permission} -1 tarvel_license)
string(STRIP "${tarvel_license}" tarvel_license)
string(REPLACE "\n\n" "\n.\n" tarvel_license "${tarvel_license}")
string(REPLACE "\n" "\n " tarvel_license "${tarvel_license}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tarvel

Files: *
Copyright: ${tarvel_copyright_holder}
License: Expat
 ${tarvel_license}
")
# Debian compresses documentation past 4 kB; -n keeps the file the same
# from one build to the next (no name or time inside).
find_program(TARVEL_GZIP gzip REQUIRED)
# The manual for those who use the programs: the README and the pages it
# leads to for the window, tarvel-cli and the service (the pages for those who
# build Tarvel stay in the source tree).
set(tarvel_manual_sources ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/window.md
    ${PROJECT_SOURCE_DIR}/docs/tarvel-cli.md ${PROJECT_SOURCE_DIR}/docs/service.md)
set(tarvel_manual)
foreach(page ${tarvel_manual_sources})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/${name}.gz
    COMMAND ${TARVEL_GZIP} -9nc ${page} > ${CMAKE_BINARY_DIR}/debian/${name}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND tarvel_manual ${CMAKE_BINARY_DIR}/debian/${name}.gz)
endforeach()

# The changelog of a native package (its version has no Debian revision):
# one entry, this version's, on the day of its release.
execute_process(COMMAND date -u -R -d "${TARVEL_RELEASE_DATE}"
  OUTPUT_VARIABLE tarvel_release_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u +%s -d "${TARVEL_RELEASE_DATE}"
  OUTPUT_VARIABLE tarvel_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${CMAKE_BINARY_DIR}/debian/changelog
"tarvel (${PROJECT_VERSION}) stable; urgency=medium

  * Tarvel ${PROJECT_VERSION}.

 -- ${TARVEL_PACKAGE_MAINTAINER}  ${tarvel_release_rfc2822}
")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${TARVEL_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(tarvel_docs ALL
  DEPENDS ${tarvel_manual} ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${tarvel_manual}
              ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${TARVEL_DOCDIR_CLI} COMPONENT tarvel-cli)

# One line read and published to MQTT as a service, a template whose
# instance is the port: installed, enabled by nobody but the administrator
# (no maintainer scripts). Its settings are an example to copy.
install(FILES ${PROJECT_SOURCE_DIR}/docs/tarvel-cli-mqtt@.service
  DESTINATION lib/systemd/system COMPONENT tarvel-cli)
install(FILES ${PROJECT_SOURCE_DIR}/docs/tarvel-cli-mqtt.env
  DESTINATION ${TARVEL_DOCDIR_CLI}/examples COMPONENT tarvel-cli)

# The menu entry and the AppStream description, with this version and its
# day. The icon is also the window's (configurator/ui/main/icons.qrc). The
# screenshots are the README's, as the project's site serves this version's.
set(TARVEL_SCREENSHOT_BASE https://raw.githubusercontent.com/tarvel/tarvel/v${PROJECT_VERSION}/docs)
configure_file(${PROJECT_SOURCE_DIR}/data/${TARVEL_APP_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/data/${TARVEL_APP_ID}.metainfo.xml @ONLY)

# man pages made from each program's --help and --version, with the
# sections these do not have from data/man/<page>.h2m.
if(TARVEL_MAN_PAGES)
  find_program(TARVEL_HELP2MAN help2man REQUIRED)
  set(tarvel_man_pages "")
  function(tarvel_man_page target page component)
    set(out ${CMAKE_BINARY_DIR}/man/${page}.1)
    set(include ${PROJECT_SOURCE_DIR}/data/man/${page}.h2m)
    # The program is run by its installed name, found on PATH through a
    # link, so that a help naming its own command line (Qt's) names that
    # and not the build's path.
    set(links ${CMAKE_BINARY_DIR}/man/bin)
    add_custom_command(OUTPUT ${out}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${links}
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${links}/${page}
      # The page's date is the release's, not the build's; the window's help
      # is Russian, kept as UTF-8 whatever the build's locale.
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${tarvel_release_epoch}
              sh -c "PATH=\"${links}:$PATH\" exec \"$0\" \"$@\""
              ${TARVEL_HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --include ${include}
              --output ${out} ${page}
      COMMAND ${TARVEL_GZIP} -9nf ${out}
      DEPENDS ${target} ${include}
      VERBATIM)
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
    set(tarvel_man_pages ${tarvel_man_pages} ${out}.gz PARENT_SCOPE)
  endfunction()
  tarvel_man_page(tarvel-cli tarvel-cli tarvel-cli)
  tarvel_man_page(tarvel-linesim tarvel-linesim tarvel-cli)
  if(TARGET Tarvel)
    tarvel_man_page(Tarvel tarvel tarvel)
  endif()
  add_custom_target(tarvel_man_pages ALL DEPENDS ${tarvel_man_pages})
endif()

if(TARGET Tarvel)
  # Commands are lower case on Debian; the build keeps its "Tarvel", which
  # the scripts and tests run.
  install(TARGETS Tarvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tarvel)
  install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Tarvel\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarvel\")"
    COMPONENT tarvel)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${TARVEL_DOCDIR_GUI} COMPONENT tarvel)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TARVEL_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT tarvel)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${TARVEL_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT tarvel)
  install(FILES ${CMAKE_BINARY_DIR}/data/${TARVEL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT tarvel)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VENDOR "${TARVEL_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${TARVEL_PACKAGE_MAINTAINER}")
# All four numbers (CPack takes three by default).
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the machine that makes them.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs and drivers link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "tarvel-cli (= VERSION)" for the window: it loads the same drivers.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_TARVEL-CLI_PACKAGE_NAME tarvel-cli)
set(CPACK_DEBIAN_TARVEL-CLI_DESCRIPTION
"command-line tool for the inclinometers on one RS-485 line
tarvel-cli scans a line for two-axis inclinometers (RT40 and ZLT families),
gives a sensor a new address, reads its angles and temperatures into text,
CSV or JSON (and to an MQTT broker) and sets its zero mode, speed and filter.
The package also holds the sensor families' driver libraries and
tarvel-linesim, a simulated line on a pseudo-terminal.")

set(CPACK_DEBIAN_TARVEL_PACKAGE_NAME tarvel)
# The icons are SVG, drawn by Qt's SVG plugin, which no program links.
set(CPACK_DEBIAN_TARVEL_PACKAGE_DEPENDS "libqt6svg6")
# Qt's own dialog texts in Russian.
set(CPACK_DEBIAN_TARVEL_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_TARVEL_DESCRIPTION
"configurator for the inclinometers on one RS-485 line
Tarvel finds the two-axis inclinometers (RT40 and ZLT families) on a serial
line, gives a sensor a new address, watches every sensor's angles and
temperatures in a table and a chart, records them to CSV and sets each
sensor's zero mode, speed and filter. It uses the drivers of tarvel-cli.")

set(CPACK_COMPONENTS_ALL tarvel-cli)
if(TARGET Tarvel)
  list(APPEND CPACK_COMPONENTS_ALL tarvel)
endif()
include(CPack)
cpack_add_component(tarvel-cli DISPLAY_NAME "tarvel-cli")
cpack_add_component(tarvel DISPLAY_NAME "Tarvel" DEPENDS tarvel-cli)
