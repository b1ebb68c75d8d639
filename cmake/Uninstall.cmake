# Uninstalling what the installs from a build folder wrote, in three steps
# that share the record ${JQ_INSTALL_RECORD}:
#   JQ_UNINSTALL_STEP=before  run by the install before it installs: notes
#                             the install's folders (JQ_INSTALL_DIRS) that do
#                             not exist yet;
#   JQ_UNINSTALL_STEP=after   run by the install last: notes every file it
#                             wrote, and gives the folders it made the usual
#                             modes, which the umask may have narrowed;
#   JQ_UNINSTALL_STEP=remove  the uninstall target: removes the files, then
#                             the folders they made if nothing else is in
#                             them, then the record.
# Paths carry DESTDIR as the install had it, so uninstalling a staged
# install removes it from the stage and nothing outside it. cpack staging a
# package is not an install to undo.
if(JQ_UNINSTALL_STEP STREQUAL "before" OR JQ_UNINSTALL_STEP STREQUAL "after")
  if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
    return()
  endif()
endif()

if(JQ_UNINSTALL_STEP STREQUAL "before")
  foreach(relative IN LISTS JQ_INSTALL_DIRS)
    set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${relative}")
    if(IS_ABSOLUTE "${relative}")
      set(dir "$ENV{DESTDIR}${relative}")
    endif()
    while(NOT EXISTS "${dir}")
      file(APPEND "${JQ_INSTALL_RECORD}" "dir ${dir}\n")
      list(APPEND JQ_MADE_DIRS "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
elseif(JQ_UNINSTALL_STEP STREQUAL "after")
  foreach(dir IN LISTS JQ_MADE_DIRS)
    if(IS_DIRECTORY "${dir}")
      file(CHMOD "${dir}" DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    endif()
  endforeach()
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    file(APPEND "${JQ_INSTALL_RECORD}" "file $ENV{DESTDIR}${file}\n")
  endforeach()
elseif(JQ_UNINSTALL_STEP STREQUAL "remove")
  if(NOT EXISTS "${JQ_INSTALL_RECORD}")
    message(STATUS "Nothing to uninstall: no install was made from this build folder")
    return()
  endif()
  file(STRINGS "${JQ_INSTALL_RECORD}" entries)
  set(dirs "")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^file (.+)$")
      if(EXISTS "${CMAKE_MATCH_1}" OR IS_SYMLINK "${CMAKE_MATCH_1}")
        message(STATUS "Removing ${CMAKE_MATCH_1}")
        file(REMOVE "${CMAKE_MATCH_1}")
      endif()
    elseif(entry MATCHES "^dir (.+)$")
      list(APPEND dirs "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # The deepest folders first.
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  list(REVERSE dirs)
  foreach(dir IN LISTS dirs)
    file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(IS_DIRECTORY "${dir}" AND left STREQUAL "")
      message(STATUS "Removing ${dir}/")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endforeach()
  file(REMOVE "${JQ_INSTALL_RECORD}")
else()
  message(FATAL_ERROR "Uninstall.cmake: JQ_UNINSTALL_STEP must be before, after or remove")
endif()
