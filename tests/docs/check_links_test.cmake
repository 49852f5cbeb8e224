# The link check on fixture/: a page with a link of each kind, good and
# broken. The check must fail and name exactly the broken ones, each with
# its line and why.
#
#   cmake -DCHECKER=<check_links.cmake> -DFIXTURE=<dir> -P check_links_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} "-DFILES=page.md;sub/other.md" -P ${CHECKER}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

set(expected
  "page.md:32: missing.md: no such file"
  "page.md:33: #slow-exchange: no heading with that anchor"
  "page.md:34: #notes-3: no heading with that anchor"
  "page.md:35: sub/other.md#nowhere: no heading with that anchor"
  "page.md:36: sub/missing.png: no such file"
  "page.md:37: ../../../docs/window.png#top: an anchor into a file that is no Markdown page"
  "page.md:39: gone.md: no such file")

string(REPLACE ";" "<SEMI>" lines "${output}")
string(REPLACE "\n" ";" lines "${lines}")
set(reported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]+\\.md:[0-9]+: ")
    list(APPEND reported "${line}")
  endif()
endforeach()

set(failures "")
if(result EQUAL 0)
  string(APPEND failures "the check passed a page with broken links\n")
endif()
foreach(line IN LISTS expected)
  if(NOT line IN_LIST reported)
    string(APPEND failures "not reported: ${line}\n")
  endif()
endforeach()
foreach(line IN LISTS reported)
  if(NOT line IN_LIST expected)
    string(APPEND failures "reported, but it resolves: ${line}\n")
  endif()
endforeach()
if(NOT output MATCHES "7 broken of 20 links in 2 pages")
  string(APPEND failures "the summary is not \"7 broken of 20 links in 2 pages\"\n")
endif()
if(failures)
  message(FATAL_ERROR "${failures}The check said:\n${output}")
endif()
