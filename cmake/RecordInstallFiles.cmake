# Run at install time, after everything is installed: notes in the install
# record every file written, with DESTDIR as it was.
if("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
  return()  # cpack staging a package: not an install to undo
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  file(APPEND "${JQ_INSTALL_RECORD}" "file $ENV{DESTDIR}${file}\n")
endforeach()
