# Run by cpack once it has made a package.
#
# A .deb is an ar archive of debian-binary, control.tar.gz and data.tar.gz.
# cpack writes each member's header with the mode its file had on disk,
# which the umask of whoever builds decided (100600 under umask 077). As
# dpkg-deb does, every member's mode is made 100644 here, so that the same
# sources give the same bytes whatever the umask. The headers are text of
# fixed width; only their mode fields are rewritten, in place.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(wanted_mode "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${package}" size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  set(mode_file "${package}.member-mode")
  file(WRITE "${mode_file}" "${wanted_mode}")
  # Each header: name (16 bytes), date (12), owner (6), group (6), mode (8),
  # size (10), "`\n"; the member follows, padded to an even length.
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(LENGTH "${header}" length)
    if(NOT length EQUAL 60 OR NOT header MATCHES "`\n$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT mode STREQUAL wanted_mode)
      math(EXPR mode_offset "${offset} + 40")
      execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_offset} conv=notrunc
        INPUT_FILE "${mode_file}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${package}: could not write the mode of the member at byte ${offset}")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
