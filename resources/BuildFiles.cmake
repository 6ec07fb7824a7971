# The build settings as files the app reads: the information list (AppInfo.json, version and
# update feed address) and BuildConfig.h. Each setting lands inside a JSON or C++ string
# literal, so a quote or a backslash in it is escaped; a control character cannot be written
# in either and stops the configure with a message naming the setting.
set(VELLUMO_BUILD_FILES_TEMPLATES ${CMAKE_CURRENT_LIST_DIR})

function(vellumo_write_build_files output_dir version)
  # Every setting the templates name, and the feed address the information list is made from.
  file(READ ${VELLUMO_BUILD_FILES_TEMPLATES}/AppInfo.json.in info_template)
  file(READ ${VELLUMO_BUILD_FILES_TEMPLATES}/BuildConfig.h.in config_template)
  string(REGEX MATCHALL "@VELLUMO_[A-Z_]+@" names "${info_template}${config_template}")
  string(REPLACE "@" "" names "${names}")
  list(APPEND names VELLUMO_UPDATE_FEED_URL)
  list(REMOVE_ITEM names VELLUMO_FEED_ENTRY)
  list(REMOVE_DUPLICATES names)
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127 controls)
  # The escaped values shadow the cache entries in this function only.
  foreach(name ${names})
    set(value "${${name}}")
    if(value MATCHES "[${controls}]")
      message(FATAL_ERROR "${name} holds a control character (a line break, a tab...); a build setting is one line of text")
    endif()
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${name} "${value}")
  endforeach()
  # An empty feed address writes no entry, so a plain build has no updater at all.
  if(VELLUMO_UPDATE_FEED_URL)
    set(VELLUMO_FEED_ENTRY ",\n  \"SUFeedURL\": \"${VELLUMO_UPDATE_FEED_URL}\"")
  else()
    set(VELLUMO_FEED_ENTRY "")
  endif()
  set(PROJECT_VERSION "${version}")
  configure_file(${VELLUMO_BUILD_FILES_TEMPLATES}/AppInfo.json.in ${output_dir}/AppInfo.json @ONLY)
  configure_file(${VELLUMO_BUILD_FILES_TEMPLATES}/BuildConfig.h.in ${output_dir}/BuildConfig.h @ONLY)
endfunction()
