# Run by cpack when it makes the source package (from CPackPerGenerator.cmake),
# before it copies anything: stages in ${CPACK_JQ_SOURCE_STAGE} the files the
# package holds, which cpack then packs as they are.
#
# From a git checkout, the files are those git tracks, as they are in the
# tree: nothing else that lies in it (notes, a redirected game's output, a
# build folder of any name). Elsewhere (an unpacked source package), every
# file of the folder but the build folders, .git and editors' leftovers.
#
# Each file gets mode 644, or 755 where git (or, without git, its owner)
# says it is executable, whatever modes the tree has: a read-only tree packs
# as any other, and by any user that can read it.
cmake_policy(VERSION 3.20)
set(source "${CPACK_JQ_SOURCE_FOLDER}")
set(stage "${CPACK_JQ_SOURCE_STAGE}")

set(from_git FALSE)
find_program(JQ_GIT git)
if(JQ_GIT)
  # A checkout of another user's (as a packager's build user reads it) is
  # trusted for reading its file list.
  set(git "${JQ_GIT}" -c "safe.directory=${source}" -c core.quotePath=false -C "${source}")
  execute_process(COMMAND ${git} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source}" real_source)
    if(top STREQUAL real_source)
      set(from_git TRUE)
    endif()
  endif()
endif()

set(files "")
set(executables "")
if(from_git)
  execute_process(COMMAND ${git} ls-files --stage
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${source}")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  foreach(line IN LISTS listing)
    if(line STREQUAL "")
      continue()
    elseif(NOT line MATCHES "^(100644|100755) [0-9a-f]+ [0-3]\t([^\"]+)$")
      message(FATAL_ERROR "The source package takes plain files only, named without quotes; git lists: ${line}")
    endif()
    # A tracked file removed from the tree is not packed.
    if(EXISTS "${source}/${CMAKE_MATCH_2}")
      list(APPEND files "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "100755")
        list(APPEND executables "${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
else()
  file(GLOB_RECURSE all RELATIVE "${source}" LIST_DIRECTORIES false "${source}/*")
  foreach(path IN LISTS all)
    if(NOT path MATCHES "^(\\.git|\\.cache|build[^/]*|out)(/|$)" AND NOT path MATCHES "(~|\\.swp)$")
      list(APPEND files "${path}")
    endif()
  endforeach()
  execute_process(COMMAND find . -type f -perm -u+x
    WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE found RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "find could not list the executable files of ${source}")
  endif()
  string(STRIP "${found}" found)
  string(REGEX REPLACE "(^|\n)\\./" "\\1" found "${found}")
  string(REPLACE "\n" ";" executables "${found}")
endif()

file(REMOVE_RECURSE "${stage}")
foreach(path IN LISTS files)
  get_filename_component(folder "${path}" DIRECTORY)
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(path IN_LIST executables)
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  file(COPY "${source}/${path}" DESTINATION "${stage}/${folder}" FILE_PERMISSIONS ${permissions})
endforeach()
