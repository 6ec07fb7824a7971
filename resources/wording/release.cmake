# Builds a wording catalogue: checks that every entry of the .ts still matches a text of the
# sources and, for the catalogue of plural forms (COUNTED on), that every counted text of the
# sources has its entry, then compiles it. Run with -P and LUPDATE, LRELEASE, TS, QM, WORK,
# SOURCE_DIRS (a list of folders), COUNTED and STAMP defined.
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
# Sets out to the "context: source" lines of the entries of text whose message matches entry,
# a pattern that ends with the entry's source and what follows it.
function(entries entry out)
  string(REGEX MATCHALL "<name>[^<]*</name>|${entry}" found "${text}")
  set(lines "")
  set(context "")
  foreach(item ${found})
    if(item MATCHES "^<name>([^<]*)</name>$")
      set(context ${CMAKE_MATCH_1})
    elseif(item MATCHES "<source>([^<]*)</source>")
      string(REPLACE "@semicolon@" ";" source "${CMAKE_MATCH_1}")
      string(APPEND lines "\n  ${context}: ${source}")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
entries("<source>[^<]*</source>[ \t\r\n]*<translation type=\"(vanished|obsolete)\">" stale)
if(stale)
  message(FATAL_ERROR "${TS}: these entries match no text of the sources (changed or removed there):${stale}")
endif()
# lupdate adds each text of the sources the catalogue lacks, unfinished; a counted one (tr with
# a count) would read "1 items" without its forms.
if(COUNTED)
  entries("<message numerus=\"yes\">[ \t\r\n]*<source>[^<]*</source>[ \t\r\n]*<translation type=\"unfinished\">" missing)
  if(missing)
    message(FATAL_ERROR "${TS}: these counted texts of the sources have no plural forms here:${missing}")
  endif()
endif()
execute_process(COMMAND ${LRELEASE} -silent ${TS} -qm ${QM}.new RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lrelease failed on ${TS}:\n${output}")
endif()
# An unchanged catalogue leaves the resource, and so the app, as they are.
file(COPY_FILE ${QM}.new ${QM} ONLY_IF_DIFFERENT)
file(TOUCH ${STAMP})
