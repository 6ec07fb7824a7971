# Builds the Linux wording catalogue: checks that every entry of the .ts still matches a text of
# the sources, then compiles it. Run with -P and LUPDATE, LRELEASE, TS, QM, WORK, SOURCE_DIRS
# (a list of folders) and STAMP defined.
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(COPY_FILE ${TS} ${copy})
# lupdate marks an entry whose source text no longer exists as vanished (or obsolete).
execute_process(COMMAND ${LUPDATE} -locations none ${SOURCE_DIRS} -ts ${copy}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${TS}:\n${output}")
endif()
file(READ ${copy} text)
# Semicolons would split the list of matches.
string(REPLACE ";" "@semicolon@" text "${text}")
string(REGEX MATCHALL "<name>[^<]*</name>|<source>[^<]*</source>[ \t\r\n]*<translation type=\"(vanished|obsolete)\">"
  found "${text}")
set(stale "")
set(context "")
foreach(item ${found})
  if(item MATCHES "^<name>([^<]*)</name>$")
    set(context ${CMAKE_MATCH_1})
  elseif(item MATCHES "^<source>([^<]*)</source>")
    string(REPLACE "@semicolon@" ";" source "${CMAKE_MATCH_1}")
    string(APPEND stale "\n  ${context}: ${source}")
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "${TS}: these entries match no text of the sources (changed or removed there):${stale}")
endif()
execute_process(COMMAND ${LRELEASE} -silent ${TS} -qm ${QM}.new RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lrelease failed on ${TS}:\n${output}")
endif()
# An unchanged catalogue leaves the resource, and so the app, as they are.
file(COPY_FILE ${QM}.new ${QM} ONLY_IF_DIFFERENT)
file(TOUCH ${STAMP})
