# Run at install time, before anything is installed: notes in the install
# record the folders of the install that do not exist yet, so that
# uninstalling removes them again.
if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
  return()  # cpack staging a package: not an install to undo
endif()
foreach(relative IN LISTS JQ_INSTALL_DIRS)
  if(IS_ABSOLUTE "${relative}")
    set(dir "$ENV{DESTDIR}${relative}")
  else()
    set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
  while(NOT EXISTS "${dir}")
    file(APPEND "${JQ_INSTALL_RECORD}" "dir ${dir}\n")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
