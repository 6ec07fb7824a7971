# Builds a wording catalogue: checks that every entry of the .ts still matches a text of the
# sources and, for the catalogue of plural forms (COUNTED on), that every counted text of the
# sources has its entry, then compiles it. Run with -P and LUPDATE, LRELEASE, TS, QM, WORK,
# SOURCE_DIRS (a list of folders), COUNTED and STAMP defined.
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(COPY_FILE ${TS} ${copy})
# lupdate marks an entry whose source text no longer exists as vanished (or obsolete).
execute_process(COMMAND ${LUPDATE} -locations none -disable-heuristic sametext -disable-heuristic similartext
  ${SOURCE_DIRS} -ts ${copy}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${TS}:\n${output}")
endif()
file(READ ${copy} text)
# Semicolons would split the list of matches.
string(REPLACE ";" "@semicolon@" text "${text}")
# Sets out to the list of "context: source" of the entries of text whose message matches entry,
# a pattern that ends with the entry's source and what follows it (semicolons kept escaped).
function(entries entry out)
  string(REGEX MATCHALL "<name>[^<]*</name>|${entry}" found "${text}")
  set(list "")
  set(context "")
  foreach(item ${found})
    if(item MATCHES "^<name>([^<]*)</name>$")
      set(context ${CMAKE_MATCH_1})
    elseif(item MATCHES "<source>([^<]*)</source>")
      list(APPEND list "${context}: ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${list}" PARENT_SCOPE)
endfunction()
# Fails with message and the entries, one a line.
function(fail_with message entries)
  list(JOIN entries "\n  " lines)
  string(REPLACE "@semicolon@" ";" lines "${lines}")
  message(FATAL_ERROR "${TS}: ${message}:\n  ${lines}")
endfunction()
entries("<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation type=\"(vanished|obsolete)\">" stale)
if(stale)
  fail_with("these entries match no text of the sources (changed or removed there)" "${stale}")
endif()
if(COUNTED)
  # lupdate adds each text of the sources the catalogue lacks, unfinished; a counted one (tr
  # with a count) would read "1 items" without its forms.
  entries("<message numerus=\"yes\">[ \t\r\n]*<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation type=\"unfinished\">" missing)
  if(missing)
    fail_with("these counted texts of the sources have no plural forms here" "${missing}")
  endif()
  # An entry the sources no longer count: its count was dropped, or a plain text of its context
  # has the same source and took its place.
  entries("<message>[ \t\r\n]*<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation( type=\"unfinished\")?>[^<]+</translation>" uncounted)
  if(uncounted)
    fail_with("these entries are plain texts of the sources, not counted ones" "${uncounted}")
  endif()
  # The same for a plain text beside a counted one of the same source and context: the compiled
  # catalogue leaves a disambiguation out where its own entries do not need it.
  entries("<message numerus=\"yes\">[ \t\r\n]*<source>[^<]*</source>" counted)
  entries("<message>[ \t\r\n]*<source>[^<]*</source>" plain)
  set(clashes "")
  foreach(item ${counted})
    list(FIND plain "${item}" at)
    if(at GREATER -1)
      list(APPEND clashes "${item}")
    endif()
  endforeach()
  if(clashes)
    fail_with("these counted texts have a plain text of the same source in their context, which their first form would answer" "${clashes}")
  endif()
endif()
execute_process(COMMAND ${LRELEASE} -silent ${TS} -qm ${QM}.new RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lrelease failed on ${TS}:\n${output}")
endif()
# An unchanged catalogue leaves the resource, and so the app, as they are.
file(COPY_FILE ${QM}.new ${QM} ONLY_IF_DIFFERENT)
file(TOUCH ${STAMP})
