# Run by cpack once a package's files are staged, before it packs them.
#
# The folders get the usual modes: cpack makes them as the umask of whoever
# builds allows, and a package must not carry that umask.
#
# A package with no file in it, or a source package without the top
# CMakeLists.txt (as when an ignore pattern matched everything), is an error
# instead of an empty archive.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
set(files "")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  else()
    list(APPEND files "${path}")
  endif()
endforeach()
if(files STREQUAL "")
  message(FATAL_ERROR "The ${CPACK_GENERATOR} package would hold no file: nothing was staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
if(CPACK_INSTALLED_DIRECTORIES AND NOT EXISTS "${CPACK_TEMPORARY_DIRECTORY}/CMakeLists.txt")
  message(FATAL_ERROR "The source package would hold no CMakeLists.txt: do CPACK_SOURCE_IGNORE_FILES match the sources?")
endif()
